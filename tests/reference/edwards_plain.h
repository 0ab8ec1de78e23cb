// The plain double-and-add on the Edwards25519 group: the reference the
// table and window multiplications are checked against (tests only, not in
// the product).
#pragma once

#include <cstdint>

#include "crypto/edwards25519.h"

namespace crypto {

// scalar x point over scalar bits 254 .. 0 (bit 255 is never read), with
// the same steps whatever the scalar: a doubling, an addition and a
// conditional move per bit.
void ge_scalarmult_plain(ge_point* out, const uint8_t scalar[32], const ge_point* p);

}  // namespace crypto
