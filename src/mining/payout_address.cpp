/*
 * Checks the form of a payout address byte by byte; letter case is accepted as it comes and no
 * checksum is computed.
 */
#include "mining/payout_address.hpp"

namespace corvane::mining {

bool is_payout_address(std::string_view text) {
  if (text.size() != 42 || !text.starts_with("0x00")) return false;
  // The length test above makes this index valid. 0x007f passes, 0x0080 does not.
  if (text[4] < '0' || text[4] > '7') return false;
  for (char c : text.substr(2)) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace corvane::mining
