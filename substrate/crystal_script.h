// lattice_crystal.sh: installs the crystal-seed tool, the crystal state file
// and an OpenRC service inside the guest.
#pragma once

#include <cstdint>

#include "substrate/generated_file.h"

namespace substrate {

struct CrystalState {
    double crystal_hz;     // the crystal frequency
    double tsc_hz;         // the measured TSC frequency
    double phase;          // the crystal phase of the first reading, [0, 1)
    uint64_t period;       // TSC ticks per crystal oscillation
    uint64_t static_tick;  // trunc(phase x period)
    uint64_t static_seed;  // jitter fold XOR trunc(phase x 2^64)
};

// The static values of the script from the crystal phase and the jitter fold.
CrystalState crystal_state(double crystal_hz, double tsc_hz, double phase, uint64_t period, uint64_t fold);

GeneratedFile lattice_crystal_sh(const CrystalState& s);

}  // namespace substrate
