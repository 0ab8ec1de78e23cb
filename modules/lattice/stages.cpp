/*
 * Builds a stage command string: the local program path, then args if any, then stderr merged into
 * stdout.
 */
#include "modules/lattice/stages.h"

#include "platform/platform.h"

namespace modules {

std::string stage_command(const char* program, const std::string& args) {
    std::string cmd = platform::local_program(program);
    if (!args.empty()) cmd += " " + args;
    return cmd + " 2>&1";
}

}  // namespace modules
