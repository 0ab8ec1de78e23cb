// The process-wide state the screens share. Libraries never include this:
// they take a lattice view or bytes as arguments.
#pragma once

#include "lattice/lattice.h"

namespace modules {

// Process-wide values take the g_ prefix, as everywhere in this code, with
// one exception: crystal_phase_g keeps the name Crystal-Native prints in its
// summary line ("crystal_phase_g = ..."), so the output and the code agree.

// The one shared lattice: rewritten by the seeding screens, read by the rest.
extern lattice::Lattice g_lattice;

// The crystal phase of Crystal-Native Init's last seeding, in [0, 1); -1.0
// until it has run. The Phi-Native Engine uses it as its Weyl offset.
extern double crystal_phase_g;

}  // namespace modules
