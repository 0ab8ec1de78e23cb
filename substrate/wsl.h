// The WSL command lines: the distribution listing and the path conversion
// (probes with a time limit, substrate/probe.h) and the guest's launch in a
// distribution. Every name and path goes through the command-line builder;
// what a distribution's shell reads is quoted for it as well.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "substrate/command_line.h"
#include "substrate/launch.h"

namespace substrate {

// The distribution names of "wsl --list --quiet", in listing order: the
// output is decoded from UTF-16LE (what wsl.exe writes) or UTF-8; CR and LF
// are dropped and empty lines skipped.
std::vector<std::string> wsl_distributions();
std::vector<std::string> wsl_listing_names(std::string_view raw);

struct WslChoice {
    std::string name;    // empty: none
    const char* suffix;  // " (Alpine)" or ""
};
// docker-desktop names are skipped; the first name containing "alpine" (in
// any case) wins with the suffix, otherwise the first other name.
WslChoice choose_wsl_distribution(const std::vector<std::string>& names);

// The distribution's own form of a host path (wslpath -u); empty when no
// answer comes.
std::string wsl_path(const std::string& distribution, const std::string& host_path);
// The path in wslpath's output: its first line, at most 511 bytes, up to a
// NUL, without the CR and LF at its end.
std::string wsl_path_answer(std::string_view output);

// The boot script run in the distribution with the lattice in its
// environment; `entropy_path` is the converted path or "/dev/null".
CommandLine wsl_run_full(const std::string& distribution, const GuestLaunch& g, const std::string& entropy_path,
                         const std::string& script_path);
// Without a converted script path: the environment and a shell.
CommandLine wsl_run_env_only(const std::string& distribution, const GuestLaunch& g);

}  // namespace substrate
