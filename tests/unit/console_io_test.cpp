#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

#include "base/decimal.h"
#include "console/io.h"
#include "platform/platform.h"

namespace {

// Replaces standard input with `text` for the duration of a test.
class ConsoleInput : public ::testing::Test {
protected:
#ifdef _WIN32
    // The standard input handle becomes a file that is deleted when closed.
    void feed(const std::string& text) {
        wchar_t dir[MAX_PATH], path[MAX_PATH];
        ASSERT_NE(::GetTempPathW(MAX_PATH, dir), 0u);
        ASSERT_NE(::GetTempFileNameW(dir, L"kin", 0, path), 0u);
        const HANDLE h = ::CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD wrote = 0;
        ASSERT_TRUE(text.empty() || ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr));
        ::SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        if (!saved_) saved_ = ::GetStdHandle(STD_INPUT_HANDLE);
        if (fed_) ::CloseHandle(fed_);
        fed_ = h;
        ::SetStdHandle(STD_INPUT_HANDLE, h);
        platform::console_forget_input();
    }
    void TearDown() override {
        if (saved_) ::SetStdHandle(STD_INPUT_HANDLE, saved_);
        if (fed_) ::CloseHandle(fed_);
        platform::console_forget_input();
    }
#else
    void feed(const std::string& text) {
        char path[] = "/tmp/kestrova-in-XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::lseek(fd, 0, SEEK_SET);
        ::unlink(path);
        if (saved_ < 0) saved_ = ::dup(0);
        ::dup2(fd, 0);
        ::close(fd);
        platform::console_forget_input();
    }
    void TearDown() override {
        if (saved_ >= 0) {
            ::dup2(saved_, 0);
            ::close(saved_);
        }
        platform::console_forget_input();
    }
#endif
    // prompt_line with its prompt output captured and dropped.
    std::string line(int size, int* result = nullptr) {
        std::string buf(static_cast<size_t>(size), '\x7f');
        testing::internal::CaptureStdout();
        const int r = console::prompt_line(console::Style::bold_yellow, "  n", buf.data(), size);
        testing::internal::GetCapturedStdout();
        if (result) *result = r;
        return buf.c_str();
    }
    bool yes() {
        testing::internal::CaptureStdout();
        const bool r = console::confirm_yes("ok? [y/N] ");
        testing::internal::GetCapturedStdout();
        return r;
    }

private:
#ifdef _WIN32
    HANDLE saved_ = nullptr, fed_ = nullptr;
#else
    int saved_ = -1;
#endif
};

}  // namespace

TEST_F(ConsoleInput, PromptLineLimitsCountBytes) {
    struct Case {
        std::string typed;
        int size;
        std::string got;
        int result;
    };
    const std::string s62(62, 'x'), s63(63, 'x'), s70(70, 'x');
    const std::string e31 = [] {
        std::string s;
        for (int i = 0; i < 31; ++i) s += "\xc3\xa9";
        return s;
    }();
    const Case cases[] = {
        {"", 64, "", 1},
        {"   ", 64, "   ", 4},  // spaces stay; only line ends are stripped
        {"a\r", 64, "a", 2},    // a CR LF line end from a file
        {s62, 64, s62, 63},     // 62 bytes fit a 64-byte buffer
        {s63, 64, "", 0},       // 63 do not
        {s70, 64, "", 0},
        {e31, 64, e31, 63},  // 31 two-byte characters: 62 bytes
        {e31 + "x", 64, "", 0},
        {"\xe2\x80\x94", 16, "\xe2\x80\x94", 4},
        {"\xff"
         "a",
         16,
         "\xef\xbf\xbd"
         "a",
         5},  // invalid input reads as U+FFFD
        {"12", 1, "", 0},
    };
    for (const Case& c : cases) {
        feed(c.typed + "\n");
        int r = -2;
        EXPECT_EQ(line(c.size, &r), c.got) << c.typed;
        EXPECT_EQ(r, c.result) << c.typed;
    }
}

// Every prompt reads a line of its own: what one read cannot hold is
// dropped, never taken as the next answer.
TEST_F(ConsoleInput, ALongLineIsOneAnswer) {
    feed(std::string(600, 'a') + "\nnext\n" + std::string(511, 'b') + "\n" + std::string(510, 'c') + "\nlast\n");
    EXPECT_EQ(line(1024), std::string(511, 'a'));
    EXPECT_EQ(line(1024), "next");
    EXPECT_EQ(line(1024), std::string(511, 'b'));  // its line end is dropped with the rest
    EXPECT_EQ(line(1024), std::string(510, 'c'));  // the CR was read, the LF dropped
    EXPECT_EQ(line(1024), "last");
    EXPECT_FALSE(console::input_ended());
    EXPECT_EQ(line(1024), "");
    EXPECT_TRUE(console::input_ended());
}

TEST_F(ConsoleInput, MenuKeyTakesOneLine) {
    feed("abcdefghij\n\xc3\xa9\n");
    EXPECT_EQ(console::read_menu_key(), 'a');
    EXPECT_EQ(console::read_menu_key(), '?');  // not "h" from the line before
    EXPECT_EQ(console::read_menu_key(), -1);
}

// An answer's leftover is never the next answer: a long "no" to one
// question followed by a menu key and a "yes" stays a "no", and the
// following lines answer the following prompts.
TEST_F(ConsoleInput, LeftoverOfAnAnswerIsDropped) {
    feed("nope" + std::string(600, ' ') + "abc9yyy" + std::string(600, ' ') + "y\n\n5\n");
    EXPECT_FALSE(yes());
    testing::internal::CaptureStdout();
    console::pause_for_enter("");
    EXPECT_EQ(console::read_menu_key(), '5');
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(console::input_ended());
}

TEST_F(ConsoleInput, ConfirmYes) {
    struct Case {
        const char* typed;
        bool yes;
    };
    const Case cases[] = {{"y", true},  {"Y", true},   {"yes", true},       {"Yx", true},   {"", false},
                          {"n", false}, {" y", false}, {"\xc3\xbd", false}, {"no y", false}};
    for (const Case& c : cases) {
        feed(std::string(c.typed) + "\n");
        EXPECT_EQ(yes(), c.yes) << c.typed;
    }
    feed("");
    EXPECT_FALSE(yes());
}

TEST(Conversions, DecimalLeadingCharacters) {
    struct Case {
        const char* s;
        uint64_t u;
        int32_t i;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"42", 42, 42},
        {"  \t+7x", 7, 7},
        {"-1", 18446744073709551615u, -1},
        {"-0", 0, 0},
        {"- 5", 0, 0},
        {"2147483647", 2147483647u, 2147483647},
        {"2147483648", 2147483648u, INT32_MAX},
        {"-2147483648", 18446744071562067968u, INT32_MIN},
        {"-2147483649", 18446744071562067967u, INT32_MIN},
        {"18446744073709551615", UINT64_MAX, INT32_MAX},
        {"18446744073709551616", UINT64_MAX, INT32_MAX},
        {"99999999999999999999999", UINT64_MAX, INT32_MAX},
        {"-99999999999999999999999", UINT64_MAX, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::decimal_to_u64(c.s), c.u) << c.s;
        EXPECT_EQ(base::decimal_to_i32(c.s), c.i) << c.s;
    }
}

TEST(RunAndEcho, IndentsEachLineAndReturnsTheStatus) {
    struct Case {
        const char* command;
        std::string echoed;
        int status;
    };
#ifdef _WIN32  // through cmd.exe
    const Case cases[] = {
        {"echo a& echo.& echo b", "    a\n    \n    b\n", 0},
        {"echo no end& exit 3", "    no end\n", 3},
        {"echo err>&2& exit 0", "", 0},  // callers add 2>&1 themselves
    };
#else
    const Case cases[] = {
        {"printf 'a\\r\\n\\r\\nb\\r\\n'", "    a\n    \n    b\n", 0},
        {"printf 'no end'; exit 3", "    no end\n", 3},
        {"printf '%600s' x | tr ' ' y", "    " + std::string(511, 'y') + "\n    " + std::string(88, 'y') + "x\n", 0},
        {"echo err >&2; exit 0", "", 0},  // callers add 2>&1 themselves
        {"kill -9 $$", "", 137},
    };
#endif
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const int status = console::run_and_echo(c.command);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.echoed) << c.command;
        EXPECT_EQ(status, c.status) << c.command;
    }
}
