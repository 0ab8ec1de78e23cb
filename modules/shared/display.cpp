/*
 * Console helpers for the crypto and codec screens: seeding a generator from the shared lattice,
 * printing bytes in hex, and printing bold headings.
 */
#include "modules/shared/display.h"

#include "modules/shared/screen.h"
#include "modules/state.h"

namespace modules::display {

bool seed_generator(phi_csprng* g, uint64_t jitter) {
    // phi_csprng_init returns 0 on success, and the generator is mixed with the current image of
    // the shared g_lattice.
    if (crypto::phi_csprng_init(g, jitter, lattice::lattice_image(g_lattice)) == 0) return true;
    console::out("  ");
    console::styled(console::Style::bold_red, "[ERR] System random source failed — no key drawn");
    console::out("\n\n");
    return false;
}

void hex(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) console::out("%02x", p[i]);
}

void hex_short(const uint8_t* p) {
    hex(p, 16);
    console::out("...\n");
}

void heading(const char* text) { line(Style::bold, text); }

}  // namespace modules::display
