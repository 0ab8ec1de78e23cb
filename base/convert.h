// Truncation of a double toward zero into an unsigned 64-bit value, held at
// the ends of the range: negative values and NaN give 0, 2^64 and above
// give the maximum. (The plain conversion is undefined outside the range.)
#pragma once

#include <cstdint>

namespace base {

constexpr uint64_t trunc_to_u64(double v) {
    if (!(v > -1.0)) return 0;
    if (v >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(v);
}

}  // namespace base
