// libFuzzer target: the console line decoder with any bytes, any unit limit
// and CR and LF anywhere. Every read hands out between 1 and the limit
// units; every line ends in CR LF with no other line end before it (a CR
// only where it does not end lines); the decoded text holds no unpaired
// surrogate and converts back to UTF-8 and again to the same units.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text.h"

using namespace platform;

namespace {

void check_line(ConsoleLines& s, int limit, bool cr_ends_line) {
    console_lines_finish(s);
    std::u16string line;
    std::vector<char16_t> buf(static_cast<size_t>(limit));
    while (console_lines_waiting(s)) {
        const int n = console_lines_take(s, buf.data(), limit);
        if (n < 1 || n > limit) std::abort();
        line.append(buf.data(), static_cast<size_t>(n));
    }
    if (line.size() < 2 || line.substr(line.size() - 2) != u"\r\n") std::abort();
    const std::u16string text = line.substr(0, line.size() - 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u == u'\n' || (cr_ends_line && u == u'\r')) std::abort();
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) std::abort();
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            std::abort();
        }
    }
    if (text.find(u'\0') != std::u16string::npos) return;  // a NUL ends the C string below
    std::vector<char> utf8(text.size() * 3 + 1);
    const int count = utf16_to_utf8(text.c_str(), utf8.data(), static_cast<int>(utf8.size()));
    if (count < 1) std::abort();
    std::u16string again;
    utf8_to_utf16(std::string_view(utf8.data(), static_cast<size_t>(count - 1)), again);
    if (again != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int limit = data[0] % 64 + 1;
    const bool cr_ends_line = data[1] & 1;
    ConsoleLines s;
    for (size_t i = 2; i < size; ++i)
        if (console_lines_push(s, static_cast<char>(data[i]), cr_ends_line)) check_line(s, limit, cr_ends_line);
    if (!s.raw.empty()) check_line(s, limit, cr_ends_line);  // input ended inside a line
    return 0;
}
