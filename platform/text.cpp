/*
 * Converts between UTF-8 and UTF-16 and assembles console input lines. utf8_to_utf16 checks each
 * lead byte against the range allowed for its continuation bytes and emits U+FFFD for each
 * ill-formed sequence. utf16_to_utf8 measures first and only then writes, so nothing is written
 * when the result does not fit. console_lines_push collects the bytes of one line up to a cap, and
 * console_lines_take decodes them, appends CR LF, copies at most max_units units and resets the
 * state for the next line.
 */
#include "platform/text.h"

namespace platform {

namespace {

void put_code_point(char32_t cp, std::u16string& out) {
    // Above the BMP the value becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, whose top
    // ten bits give 0xD83D and low ten bits 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

int utf8_length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

char* put_utf8(char32_t cp, char* p) {
    switch (utf8_length(cp)) {
    case 1:
        *p++ = static_cast<char>(cp);
        break;
    case 2:
        *p++ = static_cast<char>(0xC0 | (cp >> 6));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    case 3:
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    default:
        *p++ = static_cast<char>(0xF0 | (cp >> 18));
        *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

// Scalar value starting at in[i] (advancing i); unpaired surrogates give U+FFFD.
char32_t next_scalar(const char16_t* in, size_t& i) {
    char32_t u = in[i++];
    // A high surrogate followed by anything but a low surrogate, including the terminator, falls
    // through to U+FFFD below and leaves i on that next unit.
    if (u >= 0xD800 && u <= 0xDBFF && in[i] >= 0xDC00 && in[i] <= 0xDFFF)
        return 0x10000 + ((u - 0xD800) << 10) + (in[i++] - 0xDC00);
    if (u >= 0xD800 && u <= 0xDFFF) return 0xFFFD;
    return u;
}

}  // namespace

void utf8_to_utf16(std::string_view in, std::u16string& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const unsigned b = s[i];
        if (b < 0x80) {
            out.push_back(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        int need;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        char32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;  // no overlong forms
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        // Only the first continuation byte takes the narrowed range. On a failure the loop breaks
        // before advancing, so j rests on the offending byte, which then starts the next sequence:
        // E2 82 41 gives one U+FFFD, then 'A'.
        for (int k = 0; k < need; ++k, ++j) {
            const unsigned c = j < n ? s[j] : 0;
            const unsigned l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
            if (j >= n || c < l || c > h) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        put_code_point(ok ? cp : 0xFFFD, out);
        i = j;
    }
}

int utf16_to_utf8(const char16_t* in, char* out, int room) {
    size_t total = 0, i = 0;
    // The counting pass includes the terminator's single byte, so the check below compares the
    // full written size against room.
    for (;;) {
        const char32_t cp = next_scalar(in, i);
        total += utf8_length(cp);
        if (cp == 0) break;
    }
    if (total > static_cast<size_t>(room < 0 ? 0 : room)) return 0;
    char* p = out;
    i = 0;
    for (;;) {
        const char32_t cp = next_scalar(in, i);
        p = put_utf8(cp, p);
        if (cp == 0) break;
    }
    return static_cast<int>(total);
}

bool console_lines_push(ConsoleLines& s, char c, bool cr_ends_line, int max_units) {
    if (c == '\n' || (c == '\r' && cr_ends_line)) return true;
    // With max_units 10 up to 33 bytes are kept and any later byte only sets cut; a max_units of 1
    // or less keeps 6.
    const size_t keep = 3 * static_cast<size_t>(max_units > 1 ? max_units : 1) + 3;
    if (s.raw.size() < keep)
        s.raw.push_back(c);
    else
        s.cut = true;
    return false;
}

int console_lines_take(ConsoleLines& s, char16_t* buf, int max_units) {
    // A cut line's last kept byte is not its end: a CR there stays.
    if (!s.cut && !s.raw.empty() && s.raw.back() == '\r') s.raw.pop_back();
    std::u16string line;
    utf8_to_utf16(s.raw, line);
    line += u"\r\n";
    int n = 0;
    // The copy stops at max_units even between the halves of a surrogate pair or before the CR LF;
    // whatever is left is lost when s is reset.
    while (n < max_units && static_cast<size_t>(n) < line.size()) {
        buf[n] = line[static_cast<size_t>(n)];
        ++n;
    }
    s = ConsoleLines{};
    return n;
}

}  // namespace platform
