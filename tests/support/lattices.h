// Lattices the derivation tests start from.
#pragma once

#include "lattice/lattice.h"

namespace e2e {

// N = 4096, the phi-Weyl fill and 50 resonance steps.
inline lattice::Lattice standard_lattice() {
    lattice::Lattice L;
    lattice::lattice_seed_standard(L);
    return L;
}

// `n` live slots, every one of the 4096 holding `v`.
inline lattice::Lattice filled_lattice(int n, double v) {
    lattice::Lattice L;
    L.n = n;
    L.slots.fill(v);
    return L;
}

}  // namespace e2e
