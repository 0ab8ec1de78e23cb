/*
 * Builds a CommandLine's text by appending pieces: program or program_at starts it, each argument
 * follows after one space in the platform's quoting, and the redirections come last, standard
 * output's before standard error's.
 */
#include "substrate/command_line.h"

#include "platform/platform.h"

namespace substrate {

CommandLine program(std::string_view name, Where where) {
    // Only a program looked up in the current directory goes through local_program; any other is
    // quoted as an argument would be.
    return {where == Where::current_directory ? platform::local_program(name) : platform::quote_arg(name)};
}

CommandLine program_at(std::string_view path) { return {platform::program_path(path)}; }

void add_arg(CommandLine& c, std::string_view arg) {
    c.text += ' ';
    c.text += platform::quote_arg(arg);
}

void add_args(CommandLine& c, std::initializer_list<std::string_view> args) {
    for (std::string_view a : args) add_arg(c, a);
}

void add_gap(CommandLine& c) { c.text += ' '; }

void discard_stdout(CommandLine& c) { c.text += std::string(" >") + platform::null_device(); }

void redirect(CommandLine& c, Stderr err) {
    switch (err) {
    case Stderr::inherit:
        break;
    case Stderr::discard:
        c.text += std::string(" 2>") + platform::null_device();
        break;
    case Stderr::to_stdout:
        c.text += " 2>&1";
        break;
    }
}

}  // namespace substrate
