// The X25519 ladder on MULX, ADCX and ADOX (BMI2 and ADX), only called
// after the processor was found to have them.
//
// An element is four 64-bit limbs holding any value below 2^256 that is
// congruent to it modulo p = 2^255 - 19: 2^256 = 38 (mod p), so every
// operation folds its carry out of bit 256 back in as 38 and never has to
// reduce fully. A product is one 512-bit schoolbook product (two carry
// chains at once, CF through ADCX and OF through ADOX) and one fold of its
// upper half. Only the encodings reduce below p: z's for its inverse (by
// divsteps, field25519_inv.cpp) and the result's.
//
// Every operation is straight-line code: no branch and no memory index
// depends on the values. The assembly is GNU syntax, the same for the
// System V and the Windows ABI (no call, only clobbered registers).
#include <cstring>

#include "crypto/field25519.h"
#include "crypto/x25519.h"

#define KESTROVA_MULX __attribute__((target("bmi2,adx")))

// The common tails of the assembly blocks: x0..x3 stored to r; and before
// that, the carry left in CF folded once more into x0 as 38.
#define KESTROVA_STORE_X0_X3   \
    "movq %[x0], 0(%[r])\n\t"  \
    "movq %[x1], 8(%[r])\n\t"  \
    "movq %[x2], 16(%[r])\n\t" \
    "movq %[x3], 24(%[r])\n\t"
#define KESTROVA_FOLD_CARRY_U_AND_STORE \
    "sbbq %[u], %[u]\n\t"               \
    "andq $38, %[u]\n\t"                \
    "addq %[u], %[x0]\n\t" KESTROVA_STORE_X0_X3

namespace crypto::detail {

namespace {

struct fe64 {
    uint64_t v[4];
};

// r = a * b. r may be a or b.
KESTROVA_MULX inline void mul(fe64* r, const fe64* a, const fe64* b) {
    uint64_t z, t, u, x0, x1, x2, x3, x4, lo0, lo1, lo2;
    // Row i adds a[i] * b into the window of five limbs from limb i; the
    // limb leaving the window is final and goes to lo0..lo2 (r may alias a
    // or b, so not into r yet). Then limbs 4..7 times 38 are added to
    // limbs 0..3, and the carry out of that (at most 39) once more.
    __asm__ volatile(
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq 0(%[b]), %[x0], %[x1]\n\t"
        "mulxq 8(%[b]), %[t], %[x2]\n\t"
        "addq %[t], %[x1]\n\t"
        "mulxq 16(%[b]), %[t], %[x3]\n\t"
        "adcq %[t], %[x2]\n\t"
        "mulxq 24(%[b]), %[t], %[x4]\n\t"
        "adcq %[t], %[x3]\n\t"
        "adcq $0, %[x4]\n\t"
        "movq %[x0], %[lo0]\n\t"
        // a[1]: limbs 1..5 in x1 x2 x3 x4 x0.
        "movq 8(%[a]), %%rdx\n\t"
        "xorl %k[z], %k[z]\n\t"
        "mulxq 0(%[b]), %[t], %[u]\n\t"
        "adcxq %[t], %[x1]\n\t"
        "adoxq %[u], %[x2]\n\t"
        "mulxq 8(%[b]), %[t], %[u]\n\t"
        "adcxq %[t], %[x2]\n\t"
        "adoxq %[u], %[x3]\n\t"
        "mulxq 16(%[b]), %[t], %[u]\n\t"
        "adcxq %[t], %[x3]\n\t"
        "adoxq %[u], %[x4]\n\t"
        "mulxq 24(%[b]), %[t], %[x0]\n\t"
        "adcxq %[t], %[x4]\n\t"
        "adoxq %[z], %[x0]\n\t"
        "adcxq %[z], %[x0]\n\t"
        "movq %[x1], %[lo1]\n\t"
        // a[2]: limbs 2..6 in x2 x3 x4 x0 x1.
        "movq 16(%[a]), %%rdx\n\t"
        "xorl %k[z], %k[z]\n\t"
        "mulxq 0(%[b]), %[t], %[u]\n\t"
        "adcxq %[t], %[x2]\n\t"
        "adoxq %[u], %[x3]\n\t"
        "mulxq 8(%[b]), %[t], %[u]\n\t"
        "adcxq %[t], %[x3]\n\t"
        "adoxq %[u], %[x4]\n\t"
        "mulxq 16(%[b]), %[t], %[u]\n\t"
        "adcxq %[t], %[x4]\n\t"
        "adoxq %[u], %[x0]\n\t"
        "mulxq 24(%[b]), %[t], %[x1]\n\t"
        "adcxq %[t], %[x0]\n\t"
        "adoxq %[z], %[x1]\n\t"
        "adcxq %[z], %[x1]\n\t"
        "movq %[x2], %[lo2]\n\t"
        // a[3]: limbs 3..7 in x3 x4 x0 x1 x2.
        "movq 24(%[a]), %%rdx\n\t"
        "xorl %k[z], %k[z]\n\t"
        "mulxq 0(%[b]), %[t], %[u]\n\t"
        "adcxq %[t], %[x3]\n\t"
        "adoxq %[u], %[x4]\n\t"
        "mulxq 8(%[b]), %[t], %[u]\n\t"
        "adcxq %[t], %[x4]\n\t"
        "adoxq %[u], %[x0]\n\t"
        "mulxq 16(%[b]), %[t], %[u]\n\t"
        "adcxq %[t], %[x0]\n\t"
        "adoxq %[u], %[x1]\n\t"
        "mulxq 24(%[b]), %[t], %[x2]\n\t"
        "adcxq %[t], %[x1]\n\t"
        "adoxq %[z], %[x2]\n\t"
        "adcxq %[z], %[x2]\n\t"
        // Limbs 4..7 (x4 x0 x1 x2) times 38 onto lo0 lo1 lo2 x3; the sum
        // ends in x4 t u x3 with the carry in x2.
        "movl $38, %%edx\n\t"
        "xorl %k[z], %k[z]\n\t"
        "mulxq %[x4], %[t], %[u]\n\t"
        "movq %[lo0], %[x4]\n\t"
        "adcxq %[t], %[x4]\n\t"
        "movq %[lo1], %[t]\n\t"
        "adoxq %[u], %[t]\n\t"
        "mulxq %[x0], %[u], %[x0]\n\t"
        "adcxq %[u], %[t]\n\t"
        "movq %[lo2], %[u]\n\t"
        "adoxq %[x0], %[u]\n\t"
        "mulxq %[x1], %[x0], %[x1]\n\t"
        "adcxq %[x0], %[u]\n\t"
        "adoxq %[x1], %[x3]\n\t"
        "mulxq %[x2], %[x0], %[x2]\n\t"
        "adcxq %[x0], %[x3]\n\t"
        "adoxq %[z], %[x2]\n\t"
        "adcxq %[z], %[x2]\n\t"
        // The carry times 38 (a limb), then a last carry (only when the
        // sum was within 38 * 39 of 2^256, so limb 0 is then small).
        "imulq $38, %[x2], %[x2]\n\t"
        "addq %[x2], %[x4]\n\t"
        "adcq %[z], %[t]\n\t"
        "adcq %[z], %[u]\n\t"
        "adcq %[z], %[x3]\n\t"
        "sbbq %[x2], %[x2]\n\t"
        "andq $38, %[x2]\n\t"
        "addq %[x2], %[x4]\n\t"
        "movq %[x4], 0(%[r])\n\t"
        "movq %[t], 8(%[r])\n\t"
        "movq %[u], 16(%[r])\n\t"
        "movq %[x3], 24(%[r])\n\t"
        : [z] "=&r"(z), [t] "=&r"(t), [u] "=&r"(u), [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3),
          [x4] "=&r"(x4), [lo0] "=m"(lo0), [lo1] "=m"(lo1), [lo2] "=m"(lo2)
        : [r] "r"(r), [a] "r"(a), [b] "r"(b)
        : "rdx", "cc", "memory");
}

// r = a^2. r may be a.
KESTROVA_MULX inline void sq(fe64* r, const fe64* a) {
    uint64_t t, u, x0, x1, x2, x3, x4, x5, x6, x7;
    // The six products a[i] a[j] (i < j) into limbs 1..6, doubled into
    // limbs 1..7, plus the four squares a[i]^2; then the fold as in mul.
    // x0 serves as the zero register until the squares.
    __asm__ volatile(
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq 8(%[a]), %[x1], %[x2]\n\t"
        "mulxq 16(%[a]), %[t], %[x3]\n\t"
        "addq %[t], %[x2]\n\t"
        "mulxq 24(%[a]), %[t], %[x4]\n\t"
        "adcq %[t], %[x3]\n\t"
        "adcq $0, %[x4]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "xorl %k[x0], %k[x0]\n\t"
        "mulxq 16(%[a]), %[t], %[u]\n\t"
        "adcxq %[t], %[x3]\n\t"
        "adoxq %[u], %[x4]\n\t"
        "mulxq 24(%[a]), %[t], %[x5]\n\t"
        "adcxq %[t], %[x4]\n\t"
        "adoxq %[x0], %[x5]\n\t"
        "adcxq %[x0], %[x5]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq 24(%[a]), %[t], %[x6]\n\t"
        "addq %[t], %[x5]\n\t"
        "adcq $0, %[x6]\n\t"
        // Doubled: x7 takes the bit shifted out.
        "xorl %k[x7], %k[x7]\n\t"
        "addq %[x1], %[x1]\n\t"
        "adcq %[x2], %[x2]\n\t"
        "adcq %[x3], %[x3]\n\t"
        "adcq %[x4], %[x4]\n\t"
        "adcq %[x5], %[x5]\n\t"
        "adcq %[x6], %[x6]\n\t"
        "adcq %[x7], %[x7]\n\t"
        // The squares.
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[x0], %[t]\n\t"
        "addq %[t], %[x1]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[t], %[u]\n\t"
        "adcq %[t], %[x2]\n\t"
        "adcq %[u], %[x3]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[t], %[u]\n\t"
        "adcq %[t], %[x4]\n\t"
        "adcq %[u], %[x5]\n\t"
        "movq 24(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[t], %[u]\n\t"
        "adcq %[t], %[x6]\n\t"
        "adcq %[u], %[x7]\n\t"
        // Limbs 4..7 times 38 onto limbs 0..3, x4 the zero register once
        // read; the carry ends in u.
        "movl $38, %%edx\n\t"
        "mulxq %[x4], %[t], %[u]\n\t"
        "xorl %k[x4], %k[x4]\n\t"
        "adcxq %[t], %[x0]\n\t"
        "adoxq %[u], %[x1]\n\t"
        "mulxq %[x5], %[t], %[u]\n\t"
        "adcxq %[t], %[x1]\n\t"
        "adoxq %[u], %[x2]\n\t"
        "mulxq %[x6], %[t], %[u]\n\t"
        "adcxq %[t], %[x2]\n\t"
        "adoxq %[u], %[x3]\n\t"
        "mulxq %[x7], %[t], %[u]\n\t"
        "adcxq %[t], %[x3]\n\t"
        "adoxq %[x4], %[u]\n\t"
        "adcxq %[x4], %[u]\n\t"
        "imulq $38, %[u], %[u]\n\t"
        "addq %[u], %[x0]\n\t"
        "adcq %[x4], %[x1]\n\t"
        "adcq %[x4], %[x2]\n\t"
        "adcq %[x4], %[x3]\n\t" KESTROVA_FOLD_CARRY_U_AND_STORE
        : [t] "=&r"(t), [u] "=&r"(u), [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3), [x4] "=&r"(x4),
          [x5] "=&r"(x5), [x6] "=&r"(x6), [x7] "=&r"(x7)
        : [r] "r"(r), [a] "r"(a)
        : "rdx", "cc", "memory");
}

// r = a + b.
inline void add(fe64* r, const fe64* a, const fe64* b) {
    uint64_t t, x0, x1, x2, x3;
    __asm__ volatile(
        "movq 0(%[a]), %[x0]\n\t"
        "movq 8(%[a]), %[x1]\n\t"
        "movq 16(%[a]), %[x2]\n\t"
        "movq 24(%[a]), %[x3]\n\t"
        "addq 0(%[b]), %[x0]\n\t"
        "adcq 8(%[b]), %[x1]\n\t"
        "adcq 16(%[b]), %[x2]\n\t"
        "adcq 24(%[b]), %[x3]\n\t"
        "sbbq %[t], %[t]\n\t"
        "andq $38, %[t]\n\t"
        "addq %[t], %[x0]\n\t"
        "adcq $0, %[x1]\n\t"
        "adcq $0, %[x2]\n\t"
        "adcq $0, %[x3]\n\t"
        "sbbq %[t], %[t]\n\t"
        "andq $38, %[t]\n\t"
        "addq %[t], %[x0]\n\t" KESTROVA_STORE_X0_X3
        : [t] "=&r"(t), [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3)
        : [r] "r"(r), [a] "r"(a), [b] "r"(b)
        : "cc", "memory");
}

// r = a - b: a borrow out of bit 256 means 2^256 too much, so 38 comes
// off (twice at most, as in add).
inline void sub(fe64* r, const fe64* a, const fe64* b) {
    uint64_t t, x0, x1, x2, x3;
    __asm__ volatile(
        "movq 0(%[a]), %[x0]\n\t"
        "movq 8(%[a]), %[x1]\n\t"
        "movq 16(%[a]), %[x2]\n\t"
        "movq 24(%[a]), %[x3]\n\t"
        "subq 0(%[b]), %[x0]\n\t"
        "sbbq 8(%[b]), %[x1]\n\t"
        "sbbq 16(%[b]), %[x2]\n\t"
        "sbbq 24(%[b]), %[x3]\n\t"
        "sbbq %[t], %[t]\n\t"
        "andq $38, %[t]\n\t"
        "subq %[t], %[x0]\n\t"
        "sbbq $0, %[x1]\n\t"
        "sbbq $0, %[x2]\n\t"
        "sbbq $0, %[x3]\n\t"
        "sbbq %[t], %[t]\n\t"
        "andq $38, %[t]\n\t"
        "subq %[t], %[x0]\n\t" KESTROVA_STORE_X0_X3
        : [t] "=&r"(t), [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3)
        : [r] "r"(r), [a] "r"(a), [b] "r"(b)
        : "cc", "memory");
}

// r = 121665 a + b: the 320-bit sum, its top limb (below 2^17 + 1) folded
// as 38 times it.
KESTROVA_MULX inline void mul_a24_add(fe64* r, const fe64* a, const fe64* b) {
    uint64_t t, u, x0, x1, x2, x3;
    __asm__ volatile(
        "movl $121665, %%edx\n\t"
        "mulxq 0(%[a]), %[x0], %[t]\n\t"
        "mulxq 8(%[a]), %[x1], %[u]\n\t"
        "addq %[t], %[x1]\n\t"
        "mulxq 16(%[a]), %[x2], %[t]\n\t"
        "adcq %[u], %[x2]\n\t"
        "mulxq 24(%[a]), %[x3], %[u]\n\t"
        "adcq %[t], %[x3]\n\t"
        "adcq $0, %[u]\n\t"
        "addq 0(%[b]), %[x0]\n\t"
        "adcq 8(%[b]), %[x1]\n\t"
        "adcq 16(%[b]), %[x2]\n\t"
        "adcq 24(%[b]), %[x3]\n\t"
        "adcq $0, %[u]\n\t"
        "imulq $38, %[u], %[u]\n\t"
        "addq %[u], %[x0]\n\t"
        "adcq $0, %[x1]\n\t"
        "adcq $0, %[x2]\n\t"
        "adcq $0, %[x3]\n\t" KESTROVA_FOLD_CARRY_U_AND_STORE
        : [t] "=&r"(t), [u] "=&r"(u), [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3)
        : [r] "r"(r), [a] "r"(a), [b] "r"(b)
        : "rdx", "cc", "memory");
}

// Swaps a and b when bit is 1, with a mask.
inline void cswap(fe64* a, fe64* b, uint64_t bit) {
    const uint64_t mask = 0 - bit;
    for (int i = 0; i < 4; ++i) {
        const uint64_t x = mask & (a->v[i] ^ b->v[i]);
        a->v[i] ^= x;
        b->v[i] ^= x;
    }
}

// The value below p, little-endian. h < 2^256: bit 255 folded in as 19
// leaves h < 2^255 + 19, so at most one p comes off; h >= p exactly when
// h + 19 reaches bit 255.
void tobytes(uint8_t s[32], const fe64& a) {
    using u128 = unsigned __int128;
    uint64_t h[4], g[4];
    u128 c = static_cast<u128>(a.v[0]) + 19 * (a.v[3] >> 63);
    h[0] = static_cast<uint64_t>(c);
    c = (c >> 64) + a.v[1];
    h[1] = static_cast<uint64_t>(c);
    c = (c >> 64) + a.v[2];
    h[2] = static_cast<uint64_t>(c);
    h[3] = static_cast<uint64_t>(c >> 64) + (a.v[3] & ~(uint64_t{1} << 63));
    c = static_cast<u128>(h[0]) + 19;
    g[0] = static_cast<uint64_t>(c);
    c = (c >> 64) + h[1];
    g[1] = static_cast<uint64_t>(c);
    c = (c >> 64) + h[2];
    g[2] = static_cast<uint64_t>(c);
    g[3] = static_cast<uint64_t>(c >> 64) + h[3];
    const uint64_t take_g = 0 - (g[3] >> 63);
    g[3] &= ~(uint64_t{1} << 63);
    for (int i = 0; i < 4; ++i) h[i] ^= take_g & (h[i] ^ g[i]);
    std::memcpy(s, h, 32);
}

}  // namespace

KESTROVA_MULX void x25519_ladder_mulx(uint8_t out[32], const uint8_t k[32], const uint8_t u[32]) {
    fe64 x1, x2{{1, 0, 0, 0}}, z2{{0, 0, 0, 0}}, x3, z3{{1, 0, 0, 0}};
    std::memcpy(x1.v, u, 32);
    x1.v[3] &= ~(uint64_t{1} << 63);
    x3 = x1;
    fe64 a, b, aa, bb, e, c, d, da, cb;
    uint64_t swap = 0;
    for (int t = 254; t >= 0; --t) {
        const uint64_t bit = (k[t >> 3] >> (t & 7)) & 1;
        swap ^= bit;
        cswap(&x2, &x3, swap);
        cswap(&z2, &z3, swap);
        swap = bit;

        // The longest chain (through da - cb) first.
        add(&c, &x3, &z3);
        sub(&d, &x3, &z3);
        add(&a, &x2, &z2);
        sub(&b, &x2, &z2);
        mul(&da, &d, &a);
        mul(&cb, &c, &b);
        sq(&aa, &a);
        sq(&bb, &b);
        sub(&z3, &da, &cb);
        add(&x3, &da, &cb);
        sq(&z3, &z3);
        sub(&e, &aa, &bb);
        mul_a24_add(&z2, &e, &aa);
        sq(&x3, &x3);
        mul(&z3, &z3, &x1);
        mul(&z2, &z2, &e);
        mul(&x2, &aa, &bb);
    }
    cswap(&x2, &x3, swap);
    cswap(&z2, &z3, swap);
    uint8_t zb[32];
    tobytes(zb, z2);
    fe25519::fe_invert_divsteps(zb, zb);
    std::memcpy(z2.v, zb, 32);
    mul(&x2, &x2, &z2);
    tobytes(out, x2);
}

}  // namespace crypto::detail
