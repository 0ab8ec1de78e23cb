// The golden ratio as every formula of the system uses it: the binary64
// value with bit pattern 0x3FF9E3779B97F4A8 (1.618033988749895).
#pragma once

#include <bit>
#include <cstdint>

namespace base {

inline constexpr double kPhi = std::bit_cast<double>(uint64_t{0x3FF9E3779B97F4A8});

}  // namespace base
