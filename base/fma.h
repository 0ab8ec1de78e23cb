// Fused multiply-add, a*b + c with one rounding, the same on every system.
// glibc's fma is correctly rounded (the instruction, or an exact emulation on
// a processor without it); MinGW-w64's is not always, so the Windows build
// uses the exact integer version below.
#pragma once

#include <cmath>

namespace base {

// a*b + c rounded once to nearest-even, computed exactly in integers:
// portable, slow, and the reference the library's fma is checked against.
double fma_exact(double a, double b, double c);
float fma_exact(float a, float b, float c);

// For double and float.
template <typename F>
inline F fma(F a, F b, F c) {
#ifdef _WIN32
    return fma_exact(a, b, c);
#else
    return std::fma(a, b, c);
#endif
}

}  // namespace base
