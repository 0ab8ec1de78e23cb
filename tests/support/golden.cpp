// Golden files and the mask patterns the expected outputs are matched with:
// no process or OS calls, so the Windows unit tests use them too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace e2e {

namespace {

// One element of a mask pattern: a literal byte or a class, repeated
// between `min` and `max` times.
struct Element {
    std::string set;  // the bytes it accepts
    // Quantifiers set these; npos as max means unbounded, as after + or *.
    size_t min = 1, max = 1;
};

// A % brings in a class (%h lowercase hex, %d digits, %. digits and dot, %[...] the listed bytes)
// that may take +, *, {n} or {n,m}; "%d{2,4}" is one element of 2 to 4 digits.
std::vector<Element> parse(const std::string& pattern) {
    std::vector<Element> out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        Element e;
        // A plain byte, or a % ending the pattern, is a literal with no quantifier, so in "a+" the
        // + is a second literal byte.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            e.set = std::string(1, pattern[i]);
            out.push_back(e);
            continue;
        }
        const char c = pattern[++i];
        if (c == 'h')
            e.set = "0123456789abcdef";
        else if (c == 'd')
            e.set = "0123456789";
        else if (c == '.')
            e.set = "0123456789.";
        else if (c == ' ')
            e.set = " ";
        else if (c == '[') {
            const size_t end = pattern.find(']', i);
            e.set = pattern.substr(i + 1, end - i - 1);
            i = end;
        } else
            e.set = std::string(1, c);  // %% and the like: the byte itself
        if (i + 1 < pattern.size()) {
            const char q = pattern[i + 1];
            if (q == '+' || q == '*') {
                e.min = q == '+' ? 1 : 0;
                e.max = std::string::npos;
                ++i;
            } else if (q == '{') {
                const size_t end = pattern.find('}', i);
                const std::string n = pattern.substr(i + 2, end - i - 2);
                const size_t comma = n.find(',');
                e.min = std::stoul(n.substr(0, comma));
                e.max = comma == std::string::npos ? e.min : std::stoul(n.substr(comma + 1));
                i = end;
            }
        }
        out.push_back(e);
    }
    return out;
}

// The end of the longest match of elements k.. at `pos` (greedy, with
// backtracking), or npos.
size_t match(const std::vector<Element>& els, size_t k, const std::string& text, size_t pos) {
    if (k == els.size()) return pos;
    const Element& e = els[k];
    size_t n = 0;
    while (n < e.max && pos + n < text.size() && e.set.find(text[pos + n]) != std::string::npos) ++n;
    // Tries the longest run first and backs off one byte at a time: "%d+5" on "1235" takes 4
    // digits, finds no 5 after them, then takes 3 and ends at 4.
    for (;; --n) {
        if (n >= e.min) {
            const size_t end = match(els, k + 1, text, pos + n);
            if (end != std::string::npos) return end;
        }
        // Checked after the attempt so that n=0 is still tried for a * element, and so that the
        // unsigned n never wraps below zero.
        if (n == 0) return std::string::npos;
    }
}

// Every leftmost, non-overlapping match as (start, end).
std::vector<std::pair<size_t, size_t>> find_all(const std::string& text, const std::string& pattern) {
    const std::vector<Element> els = parse(pattern);
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t pos = 0; pos <= text.size();) {
        const size_t end = match(els, 0, text, pos);
        // An empty match is not recorded and the scan moves on one byte, so "%d*" marks only the
        // runs of digits.
        if (end != std::string::npos && end > pos) {
            found.emplace_back(pos, end);
            pos = end;
        } else {
            ++pos;
        }
    }
    return found;
}

}  // namespace

// Keeps the text between matches: "%h+" on "pid 7f" with `with` "<x>" gives "pi<x> <x>", since d
// is a hex digit.
std::string mask(const std::string& text, const std::string& pattern, const std::string& with) {
    std::string out;
    size_t last = 0;
    for (const auto& [start, end] : find_all(text, pattern)) {
        out.append(text, last, start - last);
        out += with;
        last = end;
    }
    return out + text.substr(last);
}

std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    for (const auto& [start, end] : find_all(text, pattern)) out.push_back(text.substr(start, end - start));
    return out;
}

void expect_golden_file(const std::string& path, const std::string& actual) {
    const char* write = std::getenv("KESTROVA_WRITE_GOLDEN");
    // With KESTROVA_WRITE_GOLDEN=1 the file is rewritten from actual and nothing is compared.
    if (write && std::string(write) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    // A missing file stops the test here instead of showing as a mismatch against an empty string.
    ASSERT_TRUE(std::ifstream(path).good()) << "missing golden file " << path;
    EXPECT_EQ(actual, file_bytes(path)) << "golden file " << path;
}

void expect_golden(const std::string& name, const std::string& actual) {
    expect_golden_file(std::string(GOLDEN_DIR) + "/" + name, actual);
}

std::string file_bytes(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Names resolve under the GOLDEN_DIR macro; unit_golden and expect_unit_golden use UNIT_GOLDEN_DIR
// instead.
std::string golden(const std::string& name) { return file_bytes(std::string(GOLDEN_DIR) + "/" + name); }

std::string unit_golden(const std::string& name) { return file_bytes(std::string(UNIT_GOLDEN_DIR) + "/" + name); }

void expect_unit_golden(const std::string& name, const std::string& actual) {
    expect_golden_file(std::string(UNIT_GOLDEN_DIR) + "/" + name, actual);
}

}  // namespace e2e
