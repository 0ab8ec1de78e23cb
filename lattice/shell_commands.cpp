#include "lattice/shell_commands.h"

#include <algorithm>
#include <array>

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

}  // namespace lattice
