// The process-wide state the screens share. Libraries never include this:
// they take a lattice view or bytes as arguments.
#pragma once

#include "lattice/lattice.h"

namespace modules {

// The one shared lattice: rewritten by the seeding screens, read by the rest.
extern lattice::Lattice g_lattice;

}  // namespace modules
