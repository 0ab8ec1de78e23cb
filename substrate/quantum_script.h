// lattice_quantum.sh: compiles and installs a small AVX2/FMA benchmark in the
// guest and exports the lattice backend to its shells. The guest compiles it
// with its own flags (-O3 -mavx2 -mfma -ffast-math): that is the guest's
// command line, not this program's build.
#pragma once

#include "substrate/generated_file.h"

namespace substrate {

GeneratedFile lattice_quantum_sh(double tsc_hz);

}  // namespace substrate
