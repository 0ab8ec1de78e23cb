// The usual decimal conversions of leading characters (white space, an
// optional sign, digits): text without a number gives 0; out-of-range
// values saturate. A minus sign in the unsigned form wraps (-1 gives
// 18446744073709551615). The text ends at its end or at a NUL.
#pragma once

#include <cstdint>
#include <string_view>

namespace base {

uint64_t decimal_to_u64(std::string_view s);
int32_t decimal_to_i32(std::string_view s);

}  // namespace base
