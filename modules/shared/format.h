// printf formatting into a string, for the screens' values that are printed
// in a style of their own or passed on as text.
#pragma once

#include <string>

#include "base/printf.h"

namespace modules {

// The text snprintf would write for `fmt` and its arguments, whole at any
// length.
std::string format(const char* fmt, ...) KESTROVA_PRINTF(1, 2);

}  // namespace modules
