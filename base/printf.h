// The printf-format check for our own formatting functions. MinGW-w64 builds
// use its C99 printf (__USE_MINGW_ANSI_STDIO=1, set by the build), so the
// formats are checked as GNU ones there: %zu, %lld and the same rounding of
// doubles as on Linux.
#pragma once

#if defined(__MINGW32__)
#define KESTROVA_PRINTF(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#else
#define KESTROVA_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#endif
