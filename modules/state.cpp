/*
 * Defines the two process-wide values declared in state.h.
 */
#include "modules/state.h"

namespace modules {

lattice::Lattice g_lattice;
double crystal_phase_g = -1.0;

}  // namespace modules
