#include "modules/state.h"

namespace modules {

lattice::Lattice g_lattice;

}  // namespace modules
