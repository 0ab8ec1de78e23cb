// Start-up, the main menu and module dispatch.
#include <cstddef>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/io.h"
#include "generated/build_info.h"
#include "modules/modules.h"
#include "platform/platform.h"
#include "substrate/docker.h"

namespace {

using console::out;
using console::Style;
using console::styled;

// The one table of modules: the menu, the keys the menu and the command
// line accept, and --help all follow from it (the README's module table and
// the manual page's list are checked against it by the test run). A new
// module is one row here.
struct Module {
    char key;          // as shown: a digit or an upper-case letter, which lower case selects too
    const char* text;  // menu text after the bracketed key: the name, a run of spaces, the summary
    void (*entry)();
};

constexpr Module kModules[] = {
    {'1', "Prime Pipeline       sieve -> phi-filter -> Dn-rank", modules::prime_rank_pipeline},
    {'2', "Number Analyzer      Miller-Rabin, phi-lattice, Dn, psi", modules::number_analyzer},
    {'3', "Mersenne Explorer    M1..M51 + next candidate predictions", modules::mersenne_explorer},
    {'4', "Zeta Zeros           zeta(1/2+it) table + Gram approximation", modules::zeta_zeros},
    {'5', "Benchmark            time all 13 prime functions", modules::benchmark},
    {'6', "Alpine Install       boot lattice + GPU resonance hook", modules::alpine_install},
    {'7', "Lattice Shell        interactive Quorvane REPL", modules::lattice_shell},
    {'8', "Alpine OS Shell      spawn lattice-powered Alpine Linux", modules::alpine_os_shell},
    {'9', "Kernel Build         compile lattice-native Linux kernel", modules::kernel_build},
    {'A', "Process Scheduler    lattice-native per-process CPU/IO/cgroup", modules::process_scheduler},
    {'B', "Lattice Benchmark    phi-native perf profile + niche analysis", modules::lattice_benchmark},
    {'C', "Crystal-Native       quartz crystal -> lattice -> OS", modules::crystal_native_init},
    {'D', "Phi-Native Engine    AVX2+FMA3 phi-resonance compute peak", modules::phi_native_engine},
    {'E', "Crypto Layer         SHA-256/HMAC/HKDF-Expand lattice CSPRNG", modules::crypto_layer},
    {'F', "Full Crypto Stack     AES-256-GCM + X25519 + Noise_XX (lattice-keyed)", modules::full_crypto_stack},
    {'G', "Wu-Wei Codec          fold26 lattice-adaptive compression", modules::wu_wei_codec},
    {'H', "PhiSign               Ed25519 twisted Edwards sign/verify (lattice-keyed)", modules::phisign_module},
};
constexpr size_t kModuleCount = std::size(kModules);

// The first and the last letter key: the range lower case also selects.
constexpr char letter_key(bool last) {
    char found = 0;
    for (const Module& m : kModules)
        if (m.key >= 'A' && m.key <= 'Z' && (found == 0 || last)) found = m.key;
    return found;
}

const Module* find_module(int key) {
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    for (const Module& m : kModules)
        if (m.key == key) return &m;
    return nullptr;
}

void print_banner() {
    styled(Style::bold_cyan,
           "+============================================================+\n"
           "|   Kestrova                v1.0  (Windows TUI)             |\n"
           "|   phi-lattice  *  Dn(r)  *  psi-score  *  Miller-Rabin    |\n"
           "+============================================================+\n");
    out("\n");
}

void print_menu(bool container_live) {
    styled(Style::bold_white, "  Main Menu\n");
    for (const Module& m : kModules) {
        out("  ");
        styled(Style::bold_yellow, "[%c]", m.key);
        if (m.key == '8' && container_live) {
            out(" Alpine OS Shell      ");
            styled(Style::bold_green, "[live: %s]", substrate::kLatticeContainer);
            out(" re-attach\n");
        } else {
            out(" %s\n", m.text);
        }
    }
    out("  ");
    styled(Style::bold_yellow, "[Q]");
    out(" Quit\n\n");
}

// Every normal way out: the console as it was found, and standard output
// checked once it is flushed. Output that could not be written is a failure:
// status 1 and one line on standard error (the only text the program writes
// there).
[[noreturn]] void finish(int status) {
    platform::console_restore();
    std::string reason;
    if (console::finish_output(&reason) != 0) {
        console::report_output_error(reason.c_str());
        std::exit(1);
    }
    std::exit(status);
}

// A module run; Ctrl-C during it stops its work and says so.
void run_module(const Module& m) {
    m.entry();
    if (console::interrupted()) console::interrupted_line();
}

[[noreturn]] void menu_loop() {
    for (;;) {
        const bool live = substrate::lattice_container_state() == substrate::ContainerState::running;
        if (console::interrupted()) platform::exit_by_interrupt();  // Ctrl-C at the menu quits, as before
        print_menu(live);
        out("  ");
        styled(Style::bold, ">");
        out(" ");
        console::flush();
        const int key = console::read_menu_key();
        if (console::last_read_interrupted()) platform::exit_by_interrupt();
        if (key < 0 && console::input_ended()) {  // redirected input ran out: leave quietly
            out("\n");
            finish(0);
        }
        if (key < 0 || key == 'q' || key == 'Q') {  // Ctrl-D at a terminal quits as Q does
            styled(Style::bold_cyan, "\n  Goodbye.\n");
            out("\n");
            finish(0);
        }
        if (const Module* m = find_module(key)) {
            run_module(*m);
        } else {
            out("\n  ");
            styled(Style::bold_red, "Unknown option '%c'\n", key);
        }
        console::clear_interrupt();
        std::string hint =
            std::string("\n  ") + console::sgr(Style::dim) + "[Enter to return to menu]" + console::kReset + " ";
        console::pause_for_enter(hint.c_str());
        console::clear_interrupt();  // Ctrl-C here only answers the pause
        out("\n");
        if (console::input_ended()) finish(0);
    }
}

// The module's name: its menu text up to the first run of spaces.
std::string module_name(const Module& m) {
    const std::string_view t = m.text;
    return std::string(t.substr(0, t.find("  ")));
}

void print_usage() {
    constexpr char first = letter_key(false), last = letter_key(true);
    out("Usage: kestrova [KEY]\n"
        "       kestrova --help | --version\n"
        "\n"
        "Without an argument Kestrova shows its main menu. With a module KEY it runs\n"
        "that module once and exits (only the first character counts; %c-%c select\n"
        "the same modules as %c-%c).\n"
        "\n",
        first - 'A' + 'a', last - 'A' + 'a', first, last);
    constexpr size_t kRows = (kModuleCount + 2) / 3;
    for (size_t row = 0; row < kRows; ++row) {
        out(row == 0 ? "Keys:" : "     ");
        for (size_t i = row; i < kModuleCount; i += kRows)
            out(i + kRows < kModuleCount ? "  %c %-18s" : "  %c %s", kModules[i].key, module_name(kModules[i]).c_str());
        out("\n");
    }
    out("\n"
        "  -h, --help     show this help and exit\n"
        "  -V, --version  show the version and exit\n"
        "\nUser guide: %s\n",
        platform::user_guide_location());
}

}  // namespace

int main(int argc, char** argv) {
    platform::console_init();
    platform::interrupts_init();
    if (argc > 1) {
        const std::string_view arg = argv[1];
        if (arg == "--help" || arg == "-h") {
            print_usage();
            finish(0);
        }
        if (arg == "--version" || arg == "-V") {
            out("kestrova %s\n", KESTROVA_VERSION);
            finish(0);
        }
    }
    print_banner();
    if (argc > 1 && argv[1][0] != '\0') {
        const Module* m = find_module(static_cast<unsigned char>(argv[1][0]));
        if (!m) {
            out("Unknown module '%s'\n", argv[1]);
            finish(1);
        }
        run_module(*m);
        if (console::interrupted()) platform::exit_by_interrupt();
        finish(0);
    }
    menu_loop();
}
