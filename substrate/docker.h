// Docker command lines: probes read through a pipe, actions run to completion.
#pragma once

namespace substrate {

inline constexpr const char* kLatticeContainer = "phi4096-lattice";

// True when the lattice container's state line contains "running".
bool lattice_container_running();

}  // namespace substrate
