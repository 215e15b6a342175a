#pragma once
#include <string_view>

namespace corvane::mining {

// A Quai payout address of the first zone: "0x00", a digit 0-7, then hex digits
// of either case, 42 bytes in all.
bool is_payout_address(std::string_view text);

}  // namespace corvane::mining
