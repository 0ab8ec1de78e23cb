#include <gtest/gtest.h>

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
        {"\x80", u"\uFFFD"},                       // lone continuation
        {"\xff", u"\uFFFD"},                       // never a lead byte
        {"\xc0\xaf", u"\uFFFD\uFFFD"},             // overlong lead
        {"\xe0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},   // overlong three-byte form
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},   // encoded surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xe2\x82", u"\uFFFD"},                   // truncated at the end: one maximal subpart
        {"\xe2\x82x", u"\uFFFDx"},
        {"a\xc3" "b", u"a\uFFFDb"},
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
