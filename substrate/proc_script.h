// lattice_proc_sh: the guest script that applies a scheduling profile.
#pragma once

#include "lattice/lattice.h"
#include "substrate/generated_file.h"
#include "substrate/sched_profile.h"

namespace substrate {

// The guest script that installs the launcher, profile, register view and
// identity overlay; LF line ends, no empty line at the end.
GeneratedFile lattice_proc_sh(lattice::LatticeView L, const sched_profile& p);

}  // namespace substrate
