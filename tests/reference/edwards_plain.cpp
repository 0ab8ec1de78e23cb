/*
 * Scans the scalar from the top read bit down, doubling the accumulator and taking its sum with q
 * wherever the bit is set.
 */
#include "tests/reference/edwards_plain.h"

namespace crypto {

using namespace fe25519;

void ge_scalarmult_plain(ge_point* out, const uint8_t scalar[32], const ge_point* q) {
    ge_point p = ge_identity(), s;
    for (int i = 254; i >= 0; --i) {
        ge_double(&p, &p);
        ge_add(&s, &p, q);
        // Little-endian scalar: byte i/8, bit i%8.
        const uint64_t bit = (scalar[i >> 3] >> (i & 7)) & 1;
        fe_cmov(p.X, s.X, bit);
        fe_cmov(p.Y, s.Y, bit);
        fe_cmov(p.Z, s.Z, bit);
        fe_cmov(p.T, s.T, bit);
    }
    *out = p;
}

}  // namespace crypto
