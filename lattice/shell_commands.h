// The Lattice Shell's command lines: the first word and its argument's value
// (when one was typed) make a command and the value it works with.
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

struct ShellLine {
    std::string_view word;  // the first word as typed; empty: a blank line
    ShellCommand command;
};
// A typed line: words are separated by spaces, tabs, CR and LF; the first is
// the command word, the second its argument (base::decimal_to_i32: leading
// digits with a sign, saturating; anything else is 0); later words are
// ignored. `word` points into `line`.
ShellLine parse_shell_line(std::string_view line);

}  // namespace lattice
