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

// Console lines without the OS: the bytes of one input line go in one at a
// time; a read hands the line out as UTF-16 units with a CR LF end, at most
// a given number of units, and whatever of the line does not fit is dropped,
// never left for the next read. Only the bytes that can still reach the read
// are kept, so an endless line takes bounded memory.
struct ConsoleLines {
    std::string raw;   // the first bytes of the line being assembled
    bool cut = false;  // bytes of the line past `raw` were dropped
};

// Adds one input byte of a line that a read of at most `max_units` units
// will take; true when it ends the line: LF, or also CR where `cr_ends_line`
// (a terminal, where keys typed ahead in raw mode keep Enter as a lone CR).
// Bytes past the first 3 * max_units + 3 are dropped: no unit takes more
// than three bytes, and an incomplete sequence at the cut three more.
bool console_lines_push(ConsoleLines& s, char c, bool cr_ends_line, int max_units);
// Hands out the line: the assembled bytes (one CR before the end dropped)
// decoded from UTF-8, CR LF appended, its first `max_units` (at least 1)
// units into `buf`; their count. The rest of the line is dropped and the
// next line starts empty.
int console_lines_take(ConsoleLines& s, char16_t* buf, int max_units);

}  // namespace platform
