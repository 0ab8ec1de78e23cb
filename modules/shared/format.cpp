/*
 * Formats printf-style arguments into a std::string. A short result comes from a 128-byte stack
 * buffer; a longer one is formatted a second time straight into the string.
 */
#include "modules/shared/format.h"

#include <cstdarg>
#include <cstdio>

namespace modules {

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The first vsnprintf consumes `ap`, so a fresh copy is kept for the second pass a long result
    // needs.
    va_copy(again, ap);
    char buf[128];
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string text;
    // On a formatting error the result is an empty string.
    if (n < 0) {
        va_end(again);
        return text;
    }
    if (static_cast<size_t>(n) < sizeof buf) {
        text.assign(buf, static_cast<size_t>(n));
    } else {
        // The string is sized to n, and n + 1 bytes are written into it, which the string's
        // terminator slot holds. For example, a 200-character result first returns 200, which is
        // at least 128, and is then written whole.
        text.resize(static_cast<size_t>(n));
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    }
    va_end(again);
    return text;
}

}  // namespace modules
