// Quoting for a POSIX shell (sh, dash, busybox ash): the text comes back
// as exactly one word, whatever it holds.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Plain words (letters, digits and _@%+=:,./-) are left as they are;
// anything else is put in single quotes, a quote inside as '\''.
std::string sh_quote(std::string_view text);
// Always in single quotes, a quote inside as '\''.
std::string sh_single_quote(std::string_view text);

}  // namespace base
