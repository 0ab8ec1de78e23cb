/*
 * Turns one shell input line into a command. The first word, split on spaces, tabs, CR and LF, is
 * looked up in a fixed nine-word table, and the second word, if there is one, is read as a decimal
 * argument. parse_shell_command then gives each command its default or bounded value: step and
 * seed at least 1, reset defaulting to 4096, and query noting whether an argument came. An unknown
 * word leaves the default ShellCommand.
 */
#include "lattice/shell_commands.h"

#include <algorithm>
#include <array>

#include "base/decimal.h"
#include "lattice/lattice.h"

namespace lattice {

namespace {

struct Word {
    std::string_view word;
    ShellCommandId id;
};

constexpr std::array<Word, 9> kWords = {{
    {"help", ShellCommandId::help},
    {"status", ShellCommandId::status},
    {"stats", ShellCommandId::stats},
    {"step", ShellCommandId::step},
    {"reset", ShellCommandId::reset},
    {"query", ShellCommandId::query},
    {"seed", ShellCommandId::seed},
    {"install", ShellCommandId::install},
    {"exit", ShellCommandId::exit},
}};

constexpr std::string_view kSeparators = " \t\r\n";

// The next word of `line` from `from` on; `from` moves past it.
std::string_view next_word(std::string_view line, size_t& from) {
    const size_t start = line.find_first_not_of(kSeparators, from);
    if (start == std::string_view::npos) {
        from = line.size();
        return {};
    }
    // A word that runs to the end of the line has no separator after it, and min turns npos into
    // the line's size. For "  step 5", the first call returns "step" and leaves from at 6.
    const size_t end = std::min(line.find_first_of(kSeparators, start), line.size());
    from = end;
    return line.substr(start, end - start);
}

// Step counts below 1 count as 1.
int32_t at_least_one(std::optional<int32_t> arg, int32_t dflt) { return std::max(arg.value_or(dflt), int32_t{1}); }

}  // namespace

ShellCommand parse_shell_command(std::string_view word, std::optional<int32_t> arg) {
    ShellCommand c;
    const auto* w = std::find_if(kWords.begin(), kWords.end(), [word](const Word& x) { return x.word == word; });
    if (w == kWords.end()) return c;
    c.id = w->id;
    switch (c.id) {
    case ShellCommandId::step:
        // A step of 0 and a seed of -3 both become 1; a seed with no argument takes 50.
        c.value = at_least_one(arg, 1);
        break;
    case ShellCommandId::seed:
        c.value = at_least_one(arg, kStandardSeedSteps);
        break;
    case ShellCommandId::reset:
        c.value = arg.value_or(kMaxSlots);
        break;
    case ShellCommandId::query:
        c.has_value = arg.has_value();
        c.value = arg.value_or(0);
        break;
    default:
        break;
    }
    return c;
}

ShellLine parse_shell_line(std::string_view line) {
    size_t at = 0;
    ShellLine l;
    l.word = next_word(line, at);
    // A blank line returns an empty word and the default command; words after the second are
    // ignored.
    if (l.word.empty()) return l;
    const std::string_view arg = next_word(line, at);
    l.command =
        parse_shell_command(l.word, arg.empty() ? std::nullopt : std::optional<int32_t>(base::decimal_to_i32(arg)));
    return l;
}

}  // namespace lattice
