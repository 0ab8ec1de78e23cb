// Scalars modulo l in 64 signed byte-sized accumulators.
//
// The choices and what each costs: bytes as limbs make the product
// schoolbook (1024 small multiplications) and the reduction a subtraction
// of multiples of l byte by byte, with no branch and no table. 64-bit limbs
// with a Barrett or Montgomery reduction would be faster, but a signature
// takes one product and two reductions next to a base-point
// multiplication, so this is not where its time goes.
#include "crypto/scalar25519.h"

#include <cstdint>

#include "crypto/ct.h"

namespace crypto {

namespace {

// The group order l, little-endian.
constexpr int64_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                            0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                            0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// Reduces 64 signed accumulators (x[i] the coefficient of 2^(8i)) modulo l
// into 32 bytes: multiples of l come off from the top byte down to byte 32,
// then one correction pass and the carries.
void mod_l(uint8_t out[32], int64_t x[64]) {
    for (int i = 63; i >= 32; --i) {
        int64_t carry = 0;
        int j = i - 32;
        for (; j < i - 12; ++j) {
            x[j] += carry - 16 * x[i] * kL[j - (i - 32)];
            carry = (x[j] + 128) >> 8;
            x[j] -= carry * 256;
        }
        x[j] += carry;
        x[i] = 0;
    }
    int64_t carry = 0;
    for (int j = 0; j < 32; ++j) {
        x[j] += carry - (x[31] >> 4) * kL[j];
        carry = x[j] >> 8;
        x[j] &= 255;
    }
    for (int j = 0; j < 32; ++j) x[j] -= carry * kL[j];
    for (int i = 0; i < 32; ++i) {
        x[i + 1] += x[i] >> 8;
        out[i] = static_cast<uint8_t>(x[i] & 255);
    }
}

}  // namespace

void sc_reduce(uint8_t out[32], const uint8_t in[64]) {
    int64_t x[64];
    for (int i = 0; i < 64; ++i) x[i] = in[i];
    mod_l(out, x);
    wipe(x, sizeof x);
}

void sc_muladd(uint8_t out[32], const uint8_t k[32], const uint8_t a[32], const uint8_t r[32]) {
    int64_t x[64] = {};
    for (int i = 0; i < 32; ++i) x[i] = r[i];
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) x[i + j] += int64_t{k[i]} * a[j];
    mod_l(out, x);
    wipe(x, sizeof x);
}
}  // namespace crypto
