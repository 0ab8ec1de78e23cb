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

// Console lines without the OS: bytes of the input go in one at a time, a
// finished line comes out as UTF-16 units with a CR LF end, handed out a
// limited number of units per read (the rest stays for the next read).
struct ConsoleLines {
    std::string raw;          // bytes of the line being assembled
    std::u16string pending;   // the finished line not yet handed out
    size_t pos = 0;
};

// Adds one input byte; true when it ends the line: LF, or also CR where
// `cr_ends_line` (a terminal, where keys typed ahead in raw mode keep Enter
// as a lone CR).
bool console_lines_push(ConsoleLines& s, char c, bool cr_ends_line);
// Turns the assembled bytes into the pending line: one CR before the end
// dropped, decoded from UTF-8, CR LF appended.
void console_lines_finish(ConsoleLines& s);
// True while units of a finished line wait to be handed out.
bool console_lines_waiting(const ConsoleLines& s);
// Hands out at most `max_units` (at least 1) waiting units; their count.
int console_lines_take(ConsoleLines& s, char16_t* buf, int max_units);

}  // namespace platform
