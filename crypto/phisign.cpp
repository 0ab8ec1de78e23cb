#include "crypto/phisign.h"

#include <cstring>

#include "crypto/ct.h"
#include "crypto/edwards25519.h"
#include "crypto/scalar25519.h"
#include "crypto/sha256.h"

namespace crypto {

using namespace fe25519;

namespace {

// Whether ge_decode of `enc` gives the point p, without decoding: the y of
// `enc` taken modulo the field prime must be p's y, and its sign bit the
// parity of p's x. When p's x is 0 the decoder keeps 0 whatever the sign
// bit, so both signs match; when no point has that y, p's y differs.
bool decodes_to(const uint8_t enc[32], const ge_point& p) {
    const fe zinv = fe_invert(p.Z);
    uint8_t x[32], y[32], enc_y[32];
    fe_tobytes(x, fe_mul(p.X, zinv));
    fe_tobytes(y, fe_mul(p.Y, zinv));
    fe_tobytes(enc_y, fe_frombytes(enc));
    uint8_t x_bits = 0;
    for (uint8_t v : x) x_bits |= v;
    const bool sign_ok = (x[0] & 1) == (enc[31] >> 7) || x_bits == 0;
    return std::memcmp(y, enc_y, 32) == 0 && sign_ok;
}

}  // namespace

void phisign_keygen(phisign_keypair* kp) {
    uint8_t h[64];
    sha256x2(kp->bytes, 32, h);
    sc_clamp(h);
    ge_point a;
    ge_scalarmult_base(&a, h);
    ge_encode(kp->bytes + 32, &a);
    wipe(h, sizeof h);
}

int32_t phisign_sign(uint8_t sig[64], const phisign_keypair* kp, const void* msg, size_t len) {
    uint8_t h[64], nonce_hash[64], r[32], k_hash[64], k[32];
    sha256x2(kp->bytes, 32, h);
    sc_clamp(h);  // h[0..31] = a, h[32..63] = prefix
    sha256x2_parts({{h + 32, 32}, {msg, len}}, nonce_hash);
    sc_reduce(r, nonce_hash);
    ge_point rp;
    ge_scalarmult_base(&rp, r);
    ge_encode(sig, &rp);
    sha256x2_parts({{sig, 32}, {kp->bytes + 32, 32}, {msg, len}}, k_hash);
    sc_reduce(k, k_hash);
    sc_muladd(sig + 32, k, h, r);
    wipe(h, sizeof h);
    wipe(nonce_hash, sizeof nonce_hash);
    wipe(r, sizeof r);
    return 0;
}

int32_t phisign_verify(const uint8_t sig[64], const uint8_t pub[32], const void* msg, size_t len) {
    ge_point a;
    if (ge_decode(&a, pub) != 0) return -1;
    uint8_t k_hash[64], k[32];
    sha256x2_parts({{sig, 32}, {pub, 32}, {msg, len}}, k_hash);
    sc_reduce(k, k_hash);
    const ge_point neg_a{fe_neg(a.X), a.Y, a.Z, fe_neg(a.T)};
    ge_point p;
    ge_double_scalarmult_vartime(&p, k, &neg_a, sig + 32);
    return decodes_to(sig, p) ? 0 : -1;
}

}  // namespace crypto
