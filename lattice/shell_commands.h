// The Lattice Shell's command words: a word and its argument's value (when
// one was typed) make a command and the value it works with.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lattice {

enum class ShellCommandId : uint8_t { help, status, stats, step, reset, query, seed, install, exit, unknown };

struct ShellCommand {
    ShellCommandId id = ShellCommandId::unknown;
    // step: the steps, default 1; seed: the steps, default
    // kStandardSeedSteps; for both a count below 1 counts as 1. reset: the
    // slot count as typed, default kMaxSlots (lattice_reset keeps it within
    // 0 .. 4096). query: the slot index, when has_value.
    int32_t value = 0;
    bool has_value = false;
};

// The command of `word` (the words are case-sensitive; any other word is
// unknown). `arg`: the value of the argument typed after it, if any.
ShellCommand parse_shell_command(std::string_view word, std::optional<int32_t> arg);

}  // namespace lattice
