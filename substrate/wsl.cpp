/*
 * Builds the wsl.exe command lines: listing distributions, choosing one, converting a host path
 * and launching the guest. The listing and path probes go through run_probe and give an empty
 * result on timeout. The two launch forms differ in whether a converted script path is available,
 * and both put the guest environment from guest_environment first.
 */
#include "substrate/wsl.h"

#include <cctype>

#include "base/sh_quote.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "substrate/probe.h"

namespace substrate {

namespace {

std::string lower(std::string s) {
    // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::vector<std::string> wsl_listing_names(std::string_view raw) {
    // wsl.exe writes UTF-16LE; a NUL byte cannot occur in UTF-8 text.
    std::string text;
    if (raw.find('\0') != std::string_view::npos) {
        std::u16string units;
        // Bytes are paired low byte first; an odd trailing byte is dropped.
        for (size_t i = 0; i + 1 < raw.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                                  static_cast<unsigned char>(raw[i + 1]) << 8));
        // Only a byte order mark at the very start is removed.
        if (!units.empty() && units[0] == u'\uFEFF') units.erase(0, 1);
        std::u16string clean;
        for (char16_t u : units)
            if (u != 0) clean.push_back(u);
        // Three UTF-8 bytes per UTF-16 unit is the most any unit needs, and the extra byte holds
        // the terminator.
        text.resize(clean.size() * 3 + 1);
        const int n = platform::utf16_to_utf8(clean.c_str(), text.data(), static_cast<int>(text.size()));
        // The n-1 drops the terminator counted in n; a result of zero or less leaves the text
        // empty.
        text.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    } else {
        text = raw;
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    }
    std::vector<std::string> names;
    std::string line;
    // The loop runs one past the end with a virtual LF so a last line without one is kept, for
    // example "Alpine\r\n\r\nUbuntu" gives Alpine and Ubuntu.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\n') {
            if (!line.empty()) names.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    return names;
}

std::vector<std::string> wsl_distributions() {
    CommandLine c = program("wsl");
    add_args(c, {"--list", "--quiet"});
    redirect(c, Stderr::discard);
    const platform::TimedRun r = run_probe(c);
    return r.timed_out ? std::vector<std::string>{} : wsl_listing_names(r.out);
}

WslChoice choose_wsl_distribution(const std::vector<std::string>& names) {
    // The suffix stays empty for a fallback pick, and the name stays empty when every entry is
    // docker-desktop or the list is empty.
    WslChoice first{"", ""};
    for (const std::string& name : names) {
        const std::string l = lower(name);
        if (l.find("docker-desktop") != std::string::npos) continue;
        // For example docker-desktop, Ubuntu, Alpine-3 yields Alpine-3 with the suffix, even
        // though Ubuntu came first.
        if (l.find("alpine") != std::string::npos) return {name, " (Alpine)"};
        if (first.name.empty()) first.name = name;
    }
    return first;
}

std::string wsl_path(const std::string& distribution, const std::string& host_path) {
    CommandLine c = program("wsl");
    // The host path is single-quoted so the distribution's shell reads it as one word.
    add_args(c, {"--distribution", distribution, "--", "wslpath", "-u", base::sh_single_quote(host_path)});
    const platform::TimedRun r = run_probe(c);
    return r.timed_out ? std::string() : wsl_path_answer(r.out);
}

std::string wsl_path_answer(std::string_view output) {
    std::string line = first_line(output, 512);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

CommandLine wsl_run_full(const std::string& distribution, const GuestLaunch& g, const std::string& entropy_path,
                         const std::string& script_path) {
    const auto env = guest_environment(g);
    CommandLine c = program("wsl");
    // The four environment entries go to env as separate arguments, while the entropy and script
    // paths are quoted for the distribution's shell.
    add_args(c, {"--distribution", distribution, "--", "env", env[0], env[1], env[2], env[3],
                 "LATTICE_ENT=" + base::sh_single_quote(entropy_path), "sh", base::sh_single_quote(script_path)});
    return c;
}

CommandLine wsl_run_env_only(const std::string& distribution, const GuestLaunch& g) {
    const auto env = guest_environment(g);
    // The distribution name is inside the quoted banner text, and $LATTICE_SEED is left for the
    // guest shell to expand after the export; the final sh leaves an interactive shell.
    const std::string script = "export " + env[0] + " " + env[1] + " " + env[2] + " " + env[3] + "; echo " +
                               base::sh_single_quote("=== Quorvane Lattice-Powered OS (" + distribution + ") ===") +
                               "; echo Seed: $LATTICE_SEED; sh";
    CommandLine c = program("wsl");
    add_args(c, {"--distribution", distribution, "--", "sh", "-c", script});
    return c;
}

}  // namespace substrate
