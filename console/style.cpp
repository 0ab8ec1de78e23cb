/*
 * Writes all plain and styled output to standard output, choosing the escape sequences once from
 * the NO_COLOR check. It keeps the reason for the first flush that failed, so the final report can
 * show it.
 */
#include "console/style.h"

#include <array>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace console {

namespace {
// Indexed by the Style value, so the order here must follow the order of the enum.
constexpr std::array<const char*, 8> kSgr = {
    "\x1b[1;36m", "\x1b[1;33m", "\x1b[1;32m", "\x1b[1;31m", "\x1b[1;37m", "\x1b[1;35m", "\x1b[1m", "\x1b[2m",
};
constexpr const char* kFrame = "+--------------------------------------------------------------+";
}  // namespace

bool colour_on() {
    // A function-local static, so it is computed on the first call even when kReset's initializer
    // below is the first caller.
    static const bool on = !platform::environment_flag("NO_COLOR");
    return on;
}

const char* const kReset = colour_on() ? "\x1b[0m" : "";

const char* sgr(Style s) { return colour_on() ? kSgr[static_cast<int>(s)] : ""; }

void out(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
}

void styled(Style s, const char* fmt, ...) {
    std::fputs(sgr(s), stdout);
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fputs(kReset, stdout);
}

namespace {
int g_output_error = 0;  // the reason of the first flush that failed
}  // namespace

void flush() {
    // Only the first failure is kept; a failed flush that leaves errno at 0 records EIO.
    if (std::fflush(stdout) != 0 && g_output_error == 0) g_output_error = errno != 0 ? errno : EIO;
}

int finish_output(std::string* reason) {
    flush();
    // ferror also reports errors from writes the stream made on its own, not only those from calls
    // to flush.
    if (!std::ferror(stdout) && g_output_error == 0) return 0;
    *reason = std::strerror(g_output_error != 0 ? g_output_error : EIO);
    return -1;
}

void report_output_error(const char* reason) {
    std::fprintf(stderr, "kestrova: cannot write standard output: %s\n", reason);
    std::fflush(stderr);
}

void box_banner(const char* middle) {
    std::printf("\n%s%s\n%s\n%s\n%s\n", sgr(Style::bold_cyan), kFrame, middle, kFrame, kReset);
}

std::string cut_to_columns(std::string_view text, size_t columns) {
    size_t at = 0;
    for (size_t n = 0; at < text.size(); ++at) {
        // Counts only lead bytes, so a character's continuation bytes stay with it. For "hé!" with
        // columns 2, h and é are counted, then ! is the third lead byte and the cut falls just
        // before it.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;  // inside a character
        if (n++ == columns) break;
    }
    return std::string(text.substr(0, at));
}

void section_rule(const char* rule) { std::printf("\n%s%s\n%s", sgr(Style::bold_cyan), rule, kReset); }

}  // namespace console
