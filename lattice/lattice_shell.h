#pragma once

namespace lattice {

// Menu key [7]: a small command interpreter over the shared Lattice.
void lattice_shell();

}  // namespace lattice
