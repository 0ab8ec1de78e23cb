// NO_COLOR set and not empty: the output is the styled output with every
// colour, bold and dim sequence taken out, byte for byte. Set but empty, it
// changes nothing.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

// The text without its SGR sequences (ESC [ digits and semicolons m).
std::string without_styles(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            size_t j = i + 2;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) ++j;
            if (j < s.size() && s[j] == 'm') {
                i = j;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

Result run_with(const std::string& no_color, const std::string& input, const std::vector<std::string>& args = {},
                bool live = false) {
    Sandbox box;
    box.env.push_back("NO_COLOR=" + no_color);
    if (live) box.fake_docker("running");
    return run(box, input, args);
}

}  // namespace

TEST(NoColor, Menu) {
    for (const bool live : {false, true}) {
        const std::string styled = banner() + menu(live) + prompt() + "\n  " + red("Unknown option 'x'\n") +
                                   menu_pause() + menu(live) + prompt() + goodbye();
        const Result r = run_with("1", "x\n\nq\n", {}, live);
        EXPECT_EQ(r.out, without_styles(styled)) << live;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << live;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(run_with("", "x\n\nq\n", {}, live).out, styled) << "NO_COLOR set but empty";
    }
}

// [3] builds its styled cells itself; [4]'s prompt, rule and table frames go
// through the style helpers.
TEST(NoColor, Modules) {
    struct Case {
        const char* key;
        std::string input, golden;
    };
    std::string zeta = golden("zeta.txt");
    zeta = zeta.substr(5, zeta.find("=== 80") - 5);  // its first run: Enter at the prompt
    const Case cases[] = {{"3", "\n", golden("mersenne.txt")}, {"4", "\n", zeta}};
    for (const Case& c : cases) {
        ASSERT_NE(c.golden.find('\x1b'), std::string::npos) << c.key;
        const Result r = run_with("1", c.input, {c.key});
        EXPECT_EQ(r.out, without_styles(banner() + c.golden)) << c.key;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(run_with("", c.input, {c.key}).out, banner() + c.golden) << c.key;
    }
}
