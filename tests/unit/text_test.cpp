#include <gtest/gtest.h>

#include "console/style.h"
#include "platform/text.h"

namespace {

std::u16string decode(const std::string& s) {
    std::u16string out;
    platform::utf8_to_utf16(s, out);
    return out;
}

}  // namespace

TEST(Utf8ToUtf16, WellFormed) {
    EXPECT_EQ(decode("abc"), u"abc");
    EXPECT_EQ(decode("\xc3\xa9"), u"\u00e9");
    EXPECT_EQ(decode("\xe2\x80\x94"), u"\u2014");
    EXPECT_EQ(decode("\xf0\x9f\x98\x80"), u"\U0001F600");  // a surrogate pair
    EXPECT_EQ(decode("\xf4\x8f\xbf\xbf"), u"\U0010FFFF");
    EXPECT_EQ(decode(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Utf8ToUtf16, IllFormedBecomesReplacement) {
    struct Case {
        const char* in;
        std::u16string out;
    };
    const Case cases[] = {
        {"\x80", u"\uFFFD"},                                // lone continuation
        {"\xff", u"\uFFFD"},                                // never a lead byte
        {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong lead
        {"\xe0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xe2\x82", u"\uFFFD"},                            // truncated at the end: one maximal subpart
        {"\xe2\x82x", u"\uFFFDx"},
        {"a\xc3"
         "b",
         u"a\uFFFDb"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.in), c.out) << c.in;
}

TEST(Utf16ToUtf8, CountsTheTerminatorAndRefusesWhatDoesNotFit) {
    char out[16];
    EXPECT_EQ(platform::utf16_to_utf8(u"abc", out, 4), 4);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(platform::utf16_to_utf8(u"abc", out, 3), 0);
    EXPECT_EQ(platform::utf16_to_utf8(u"\u00e9\u2014", out, 6), 6);
    EXPECT_STREQ(out, "\xc3\xa9\xe2\x80\x94");
    EXPECT_EQ(platform::utf16_to_utf8(u"\u00e9\u2014", out, 5), 0);
    EXPECT_EQ(platform::utf16_to_utf8(u"\U0001F600", out, 5), 5);
    EXPECT_STREQ(out, "\xf0\x9f\x98\x80");
    EXPECT_EQ(platform::utf16_to_utf8(u"", out, 1), 1);
    EXPECT_EQ(platform::utf16_to_utf8(u"", out, 0), 0);
}

TEST(Utf16ToUtf8, UnpairedSurrogatesBecomeReplacement) {
    char out[16];
    const char16_t high_alone[] = {0xD83D, u'x', 0};
    EXPECT_EQ(platform::utf16_to_utf8(high_alone, out, 16), 5);
    EXPECT_STREQ(out, "\xef\xbf\xbdx");
    const char16_t low_alone[] = {0xDE00, 0};
    EXPECT_EQ(platform::utf16_to_utf8(low_alone, out, 16), 4);
    EXPECT_STREQ(out, "\xef\xbf\xbd");
    const char16_t high_at_end[] = {0xD83D, 0};
    EXPECT_EQ(platform::utf16_to_utf8(high_at_end, out, 16), 4);
}

namespace {

// Pushes `bytes` as the input and takes one read of at most `limit` units.
std::u16string read_line(platform::ConsoleLines& s, const std::string& bytes, int limit) {
    for (char c : bytes)
        if (platform::console_lines_push(s, c, false, limit)) break;
    std::u16string got(static_cast<size_t>(limit), u'\0');
    got.resize(static_cast<size_t>(platform::console_lines_take(s, got.data(), limit)));
    return got;
}

std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// A read takes the first units of one line and drops the rest of it: the
// next read is the next line, whatever the first one held.
TEST(ConsoleLines, AReadTakesOneLineAndDropsWhatDoesNotFit) {
    struct Case {
        std::string line;
        int limit;
        std::u16string got;
    };
    const std::string dash = "\xe2\x80\x94", smile = "\xf0\x9f\x98\x80";
    const Case cases[] = {
        {"yes", 7, u"yes\r\n"},
        {"abc\r", 7, u"abc\r\n"},    // a CR LF line end
        {"abcde", 7, u"abcde\r\n"},  // fits exactly, line end included
        {"abcdef", 7, u"abcdef\r"},  // the LF is dropped with the rest
        {"abcdefg", 7, u"abcdefg"},
        {"nope" + std::string(600, '.') + "abc9" + std::string(600, '.') + "y", 7, u"nope..."},
        {times(dash, 100), 7, std::u16string(7, u'\u2014')},              // three bytes a unit
        {times(smile, 100), 7, u"\U0001F600\U0001F600\U0001F600\xD83D"},  // two units of four bytes
        {times("\xe2\x82", 100), 5, std::u16string(5, u'\uFFFD')},        // two bytes a unit
        {times("\xf0\x9f\x98", 100), 5, std::u16string(5, u'\uFFFD')},    // three bytes a unit
        {times("a", 10) + "\xf0\x9f\x98\x80", 11, u"aaaaaaaaaa\xD83D"},
    };
    for (const Case& c : cases) {
        platform::ConsoleLines s;
        EXPECT_EQ(read_line(s, c.line + "\n", c.limit), c.got) << c.line.substr(0, 20);
        EXPECT_EQ(read_line(s, "next\n", c.limit).substr(0, 4), u"next") << c.line.substr(0, 20);
    }
}

// Input without a line end (`kestrova </dev/zero`): only the bytes a read
// can take are held.
TEST(ConsoleLines, AnEndlessLineHoldsBoundedMemory) {
    platform::ConsoleLines s;
    for (int i = 0; i < 1 << 22; ++i) ASSERT_FALSE(platform::console_lines_push(s, '\0', false, 511));
    EXPECT_LE(s.raw.size(), 3u * 511 + 3);
    std::u16string got(511, u'x');
    EXPECT_EQ(platform::console_lines_take(s, got.data(), 511), 511);
    EXPECT_EQ(got, std::u16string(511, u'\0'));
    EXPECT_TRUE(s.raw.empty());
}

// A line cut to a number of columns, one per character: a character of
// several bytes is kept whole or left out whole.
TEST(CutToColumns, NeverSplitsACharacter) {
    const struct {
        const char* text;
        size_t columns;
        const char* want;
    } cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"ab", 3, "ab"},
        {"", 3, ""},
        {"abc", 0, ""},
        {"a\xc3\xa9z", 2, "a\xc3\xa9"},
        {"\xe2\x80\x94\xe2\x80\x94", 1, "\xe2\x80\x94"},
        {"\xf0\x9f\x98\x80x", 1, "\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(console::cut_to_columns(c.text, c.columns), c.want) << c.text;
}
