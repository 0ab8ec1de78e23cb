// Quoted arguments reach a program through the command processor unchanged
// and as exactly one argument.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

// Runs `printf '[%s]' <quoted>` through the command processor.
std::string through_shell(const std::string& arg) {
    // If the shell split the quoted text, printf would repeat its format for each piece, giving
    // [a][b] instead of [a b], so one bracket pair proves exactly one argument.
    platform::Pipe* p = platform::pipe_open("printf '[%s]' " + platform::quote_arg(arg));
    std::string out;
    char buf[256];
    while (platform::pipe_read_line(p, buf, sizeof buf)) out += buf;
    platform::pipe_close(p);
    return out;
}

}  // namespace

TEST(QuoteArg, PlainWordsStayAsTheyAre) {
    for (const char* w : {"abc123", "--seed", "a.b/c-d_e", "x=1,y:2", "%PATH%", "@home+"})
        EXPECT_EQ(platform::quote_arg(w), w);
    // Empty text still becomes a pair of quotes, so the shell passes an empty argument instead of
    // dropping it.
    EXPECT_EQ(platform::quote_arg(""), "''");
    EXPECT_EQ(platform::quote_arg("a b"), "'a b'");
    // A quote cannot stand inside single quotes, so quote_arg closes the run, adds an escaped
    // quote and reopens it.
    EXPECT_EQ(platform::quote_arg("it's"), "'it'\\''s'");
}

TEST(QuoteArg, HostileTextIsOneArgument) {
    const std::string cases[] = {
        "",    " ",       "a b",   "'", "''", "\"", "\\", "$(id)", "`id`",   "a;b",  "a&b",  "a|b",
        "a>b", "<x",      "*",     "?", "~",  "#c", "!x", "$HOME", "${IFS}", "a\nb", "a\tb", "\xc3\xa9\xe2\x80\x94",
        "-n",  "'\"'\"'", "{a,b}",
    };
    for (const std::string& c : cases) EXPECT_EQ(through_shell(c), "[" + c + "]") << c;
}

TEST(LocalProgram, NamesTheCurrentDirectory) {
    EXPECT_EQ(platform::local_program("morrowen.exe"), "./morrowen.exe");
    // The ./ prefix stays outside the quotes, and only the name is quoted.
    EXPECT_EQ(platform::local_program("a b"), "./'a b'");
}
