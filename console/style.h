// Output styles and shapes shared by every module. All output goes to
// standard output through these helpers (printf-style, buffered).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/printf.h"

namespace console {

enum class Style { bold_cyan, bold_yellow, bold_green, bold_red, bold_white, bold_magenta, bold, dim };

// Whether styles are printed: not when the environment variable NO_COLOR is
// set and not empty. Decided once, when the program starts; without colour
// the output is the same text with no colour, bold or dim sequence in it.
bool colour_on();

// The SGR sequence that opens a style, and the one that ends every styled
// run ("\x1b[0m"); both empty without colour.
const char* sgr(Style s);
extern const char* const kReset;

// Plain formatted output.
void out(const char* fmt, ...) KESTROVA_PRINTF(1, 2);

// The style sequence, the formatted text, then a reset.
void styled(Style s, const char* fmt, ...) KESTROVA_PRINTF(2, 3);

void flush();

// Flushes standard output for the last time: 0, or -1 with the system's
// reason when any of the output could not be written.
int finish_output(std::string* reason);
// The one line on standard error: "kestrova: cannot write standard output: "
// and the reason.
void report_output_error(const char* reason);

// A box banner: an empty line, then in bold-cyan the frame line, `middle`,
// the frame line again, a reset and an empty line.
void box_banner(const char* middle);

// The width of a box banner's lines, in columns.
inline constexpr size_t kBoxColumns = 64;

// The first `columns` characters of UTF-8 `text` (one column each), never
// splitting a character.
std::string cut_to_columns(std::string_view text, size_t columns);

// A section rule: an empty line, then `rule` (the "-- Title ----" line) in
// bold-cyan.
void section_rule(const char* rule);

}  // namespace console
