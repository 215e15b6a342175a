#pragma once
// The shared test helpers under the names the mining and pairing tests use.
#include "core/testing/temp_dir.hpp"

namespace corvane::mining::testing {

using corvane::testing::read_text;
using corvane::testing::TempDir;
using corvane::testing::write_text;

}  // namespace corvane::mining::testing
