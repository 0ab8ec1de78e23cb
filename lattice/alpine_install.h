#pragma once

namespace lattice {

// Menu key [6]: runs the two stage programs, then seeds the Lattice the
// standard way when their outcome allows it.
void alpine_install();

}  // namespace lattice
