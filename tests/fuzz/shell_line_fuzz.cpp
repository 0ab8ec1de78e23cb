// libFuzzer target: any bytes as a line typed at the Lattice Shell's
// prompt. The word is the first run of characters other than space, tab, CR
// and LF, inside the line; a blank line is no command; a known word is a
// command and any other is unknown; step and seed counts are at least 1;
// query has a value exactly when a second word was typed. A line without a
// NUL (as the prompt hands it out) splits as strtok_r does and its argument
// is the saturated value strtoll reads.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "lattice/shell_commands.h"

using namespace lattice;

namespace {

constexpr const char* kSeparators = " \t\r\n";

bool known(std::string_view w) {
    for (std::string_view k : {"help", "status", "stats", "step", "reset", "query", "seed", "install", "exit"})
        if (w == k) return true;
    return false;
}

int32_t saturated(const char* arg) {
    errno = 0;
    const long long v = std::strtoll(arg, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that the sanitizer sees any read past the end.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view line(bytes);
    const ShellLine got = parse_shell_line(line);
    const ShellCommand& c = got.command;

    if (!got.word.empty() &&
        (got.word.data() < line.data() || got.word.data() + got.word.size() > line.data() + line.size()))
        std::abort();  // the word lies inside the line
    if (got.word.find_first_of(kSeparators) != std::string_view::npos) std::abort();
    const size_t first = line.find_first_not_of(kSeparators);
    if (got.word.empty() != (first == std::string_view::npos)) std::abort();
    if (got.word.empty()) {
        if (c.id != ShellCommandId::unknown || c.value != 0 || c.has_value) std::abort();
        return 0;
    }
    if (got.word.data() != line.data() + first) std::abort();
    if ((c.id == ShellCommandId::unknown) == known(got.word)) std::abort();
    if ((c.id == ShellCommandId::step || c.id == ShellCommandId::seed) && c.value < 1) std::abort();
    if (c.has_value && c.id != ShellCommandId::query) std::abort();

    if (bytes.find('\0') != std::string::npos) return 0;
    // The screen's split before: strtok_r, and the argument through strtoll.
    std::string copy = bytes;
    char* save = nullptr;
    const char* word = strtok_r(copy.data(), kSeparators, &save);
    if (!word || got.word != word) std::abort();
    const char* arg = strtok_r(nullptr, kSeparators, &save);
    const ShellCommand want = parse_shell_command(word, arg ? std::optional<int32_t>(saturated(arg)) : std::nullopt);
    if (c.id != want.id || c.value != want.value || c.has_value != want.has_value) std::abort();
    return 0;
}
