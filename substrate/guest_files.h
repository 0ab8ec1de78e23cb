// The three files that carry a lattice to the Alpine guest: the state file
// (KEY=value lines), the raw slot values, and the boot script that applies
// the derived configuration inside the guest.
#pragma once

#include "lattice/lattice.h"
#include "substrate/generated_file.h"
#include "substrate/os_profile.h"

namespace substrate {

inline constexpr const char* kStateEnvFile = "lattice_state.env";
inline constexpr const char* kEntropyFile = "lattice_entropy.bin";
inline constexpr const char* kInitScriptFile = "lattice_init.sh";

// 21 header lines, then SLOT_i=<16 decimals> for every live slot.
GeneratedFile lattice_state_env(lattice::LatticeView L, const os_profile& p);
// 8 x N bytes: each live slot as a little-endian binary64.
GeneratedFile lattice_entropy_bin(lattice::LatticeView L);
// The guest's boot sequence for the POSIX sh of Alpine; LF line ends, no
// empty line at the end.
GeneratedFile lattice_init_sh(lattice::LatticeView L, const os_profile& p);

}  // namespace substrate
