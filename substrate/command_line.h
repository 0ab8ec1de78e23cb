// The one way to build a command line for the command processor: a program
// and its arguments, each argument quoted for the processor so that no
// text, path or name can add an argument or a command.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace substrate {

struct CommandLine {
    std::string text;  // what the command processor is given
};

// Where the program is looked up.
enum class Where { path, current_directory };

// What happens to the program's standard error.
enum class Stderr { inherit, discard, to_stdout };

CommandLine program(std::string_view name, Where where = Where::path);
// A program named by its full path.
CommandLine program_at(std::string_view path);

// One argument, quoted as the command processor needs.
void add_arg(CommandLine& c, std::string_view arg);
void add_args(CommandLine& c, std::initializer_list<std::string_view> args);
// An empty place where an optional argument was left out: it keeps a fixed
// layout that shows two spaces there (the argument itself is not passed).
void add_gap(CommandLine& c);
// Standard output to the null device (before any redirection of standard
// error).
void discard_stdout(CommandLine& c);
// The redirection of standard error, last on the line.
void redirect(CommandLine& c, Stderr err);

}  // namespace substrate
