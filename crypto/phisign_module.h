#pragma once

namespace crypto {

// Menu key [H]: group self-tests, PhiSign keys, signing, tamper detection
// and the Wu-Wei seal over a section of the lattice.
void phisign_module();

}  // namespace crypto
