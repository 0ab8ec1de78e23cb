// libFuzzer target: the console line decoder with any bytes, any unit limit
// and CR and LF anywhere. Every read hands out between 1 and the limit units
// of one line: exactly the first units of the whole line decoded with its
// CR LF end, however much of a long line was dropped; a whole line ends in
// CR LF with no other line end before it (a CR only where it does not end
// lines); the decoded text holds no unpaired surrogate and converts back to
// UTF-8 and again to the same units.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text.h"

using namespace platform;

namespace {

// The line as a read with no limit delivers it.
std::u16string whole_line(std::string bytes) {
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    std::u16string line;
    utf8_to_utf16(bytes, line);
    return line + u"\r\n";
}

void check_line(ConsoleLines& s, const std::string& bytes, int limit, bool cr_ends_line) {
    std::vector<char16_t> buf(static_cast<size_t>(limit));
    const int n = console_lines_take(s, buf.data(), limit);
    if (n < 1 || n > limit) std::abort();
    if (!s.raw.empty() || s.cut) std::abort();
    const std::u16string line = whole_line(bytes);
    if (line.compare(0, static_cast<size_t>(n), buf.data(), static_cast<size_t>(n)) != 0) std::abort();
    if (static_cast<size_t>(n) != std::min(line.size(), static_cast<size_t>(limit))) std::abort();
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
    std::string bytes;  // the whole line, beside what the reader keeps of it
    for (size_t i = 2; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (console_lines_push(s, c, cr_ends_line, limit)) {
            check_line(s, bytes, limit, cr_ends_line);
            bytes.clear();
        } else {
            bytes += c;
        }
    }
    if (!bytes.empty()) check_line(s, bytes, limit, cr_ends_line);  // input ended inside a line
    return 0;
}
