// UTF-8 <-> UTF-16 conversions with the console's rules.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Appends the UTF-16 form of `in`; every ill-formed sequence (its maximal
// subpart) becomes one U+FFFD.
void utf8_to_utf16(std::string_view in, std::u16string& out);

// Converts the NUL-terminated UTF-16 string `in`, terminator included, into
// `out`, which has room for `room` bytes, as WideCharToMultiByte does for
// code page 65001: returns the bytes written including the terminator, or 0
// when the result does not fit. Unpaired surrogates become U+FFFD.
int utf16_to_utf8(const char16_t* in, char* out, int room);

}  // namespace platform
