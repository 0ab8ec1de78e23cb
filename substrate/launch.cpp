/*
 * Formats the guest's launch values as the NAME=value strings its environment receives.
 */
#include "substrate/launch.h"

#include <cinttypes>
#include <cstdio>

namespace substrate {

std::string seed_text(uint64_t seed) {
    char buf[32];
    // PRIx64 with width 16 and zero fill gives 18 characters, well within buf.
    std::snprintf(buf, sizeof buf, "0x%016" PRIx64, seed);
    return buf;
}

std::array<std::string, 4> guest_environment(const GuestLaunch& g) {
    return {"LATTICE_N=" + std::to_string(g.n), "LATTICE_STEPS=" + std::to_string(g.steps),
            "LATTICE_SEED=" + seed_text(g.seed), "LATTICE_INSTALLED=" + std::to_string(g.installed)};
}

}  // namespace substrate
