// AES-256-GCM: key expansion, the portable cipher and GHASH, and the
// encrypt/decrypt drivers shared by both paths.
//
// The portable S-box is computed, not looked up: the inverse in GF(2^8) as
// x^254, eight bytes at a time in one 64-bit word, then the affine map. No
// memory index and no branch depends on key or data.
#include "crypto/aes_gcm.h"

#include <cstring>

#include "base/bytes.h"
#include "crypto/ct.h"
#include "hardware/dispatch.h"

namespace crypto {

namespace {

// Multiplying a byte value by this copies it into all eight bytes, as in kLow * 0x1b.
constexpr uint64_t kLow = 0x0101010101010101ull;

// Eight GF(2^8) products (modulus x^8 + x^4 + x^3 + x + 1), one per byte.
uint64_t gf_mul8(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) {
        // Turns bit i of each byte of b into a full-byte mask, so a's current multiple is added
        // only in the lanes where that bit is set.
        r ^= a & (((b >> i) & kLow) * 0xff);
        // Doubles each byte of a. Masking with 0x7f stops the shift from crossing into the next
        // byte, and lanes whose top bit fell out are reduced by 0x1b.
        a = ((a & 0x7f7f7f7f7f7f7f7full) << 1) ^ (((a >> 7) & kLow) * 0x1b);
    }
    return r;
}

// Rotates every byte left by k on its own: hi keeps the bits that stay inside their byte, and lo
// keeps the k bits that wrap around from the top. For k = 1 the masks are 0xfe and 0x01 in each
// byte.
uint64_t rotl_bytes(uint64_t x, int k) {
    const uint64_t hi = kLow * ((0xffu << k) & 0xff);
    const uint64_t lo = kLow * ((1u << k) - 1);
    return ((x << k) & hi) | ((x >> (8 - k)) & lo);
}

// The AES S-box applied to each of eight bytes.
uint64_t sbox8(uint64_t x) {
    // An addition chain to x^254: x^2, x^3, x^6, x^12 and x^15, then four squarings give x^240,
    // and x^240 * x^12 * x^2 = x^254.
    const uint64_t x2 = gf_mul8(x, x);
    const uint64_t x3 = gf_mul8(x2, x);
    const uint64_t x6 = gf_mul8(x3, x3);
    const uint64_t x12 = gf_mul8(x6, x6);
    const uint64_t x15 = gf_mul8(x12, x3);
    uint64_t x240 = x15;
    for (int i = 0; i < 4; ++i) x240 = gf_mul8(x240, x240);
    const uint64_t inv = gf_mul8(gf_mul8(x240, x12), x2);  // x^254: 0 stays 0
    // The affine step: the inverse XOR its byte rotations by 1 to 4, XOR 0x63, in every lane.
    return inv ^ rotl_bytes(inv, 1) ^ rotl_bytes(inv, 2) ^ rotl_bytes(inv, 3) ^ rotl_bytes(inv, 4) ^ (kLow * 0x63);
}

// The same per-byte doubling as in gf_mul8, applied to four bytes.
uint32_t xtime32(uint32_t w) { return ((w & 0x7f7f7f7fu) << 1) ^ (((w >> 7) & 0x01010101u) * 0x1b); }
uint32_t rotr32(uint32_t w, int n) { return (w >> n) | (w << (32 - n)); }

// SubBytes on the state as two 8-byte words, then ShiftRows. The state is column-major (byte 4c +
// r), and row r takes its byte from column c + r mod 4.
void sub_shift(uint8_t s[16]) {
    base::store_le64(s, sbox8(base::load_le64(s)));
    base::store_le64(s + 8, sbox8(base::load_le64(s + 8)));
    uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[4 * c + r] = s[4 * ((c + r) & 3) + r];
    std::memcpy(s, t, 16);
}

void mix_columns(uint8_t s[16]) {
    for (int c = 0; c < 4; ++c) {
        uint32_t w;
        std::memcpy(&w, s + 4 * c, 4);     // row 0 in the low byte
        const uint32_t r1 = rotr32(w, 8);  // byte r holds row r+1
        // Gives each row 2*a_r ^ 3*a_(r+1) ^ a_(r+2) ^ a_(r+3), the MixColumns row, because 2*(a ^
        // b) ^ b equals 2a ^ 3b.
        w = xtime32(w ^ r1) ^ r1 ^ rotr32(w, 16) ^ rotr32(w, 24);
        std::memcpy(s + 4 * c, &w, 4);
    }
}

void add_round_key(uint8_t s[16], const uint8_t rk[16]) {
    for (int i = 0; i < 16; ++i) s[i] ^= rk[i];
}

void encrypt_block(const aes256_key_schedule* ks, const uint8_t in[16], uint8_t out[16]) {
    uint8_t s[16];
    std::memcpy(s, in, 16);
    add_round_key(s, ks->rk[0]);
    // Rounds 1 to 13 are full rounds; the fourteenth, below, skips MixColumns as AES defines.
    for (int round = 1; round < 14; ++round) {
        sub_shift(s);
        mix_columns(s);
        add_round_key(s, ks->rk[round]);
    }
    sub_shift(s);
    add_round_key(s, ks->rk[14]);
    std::memcpy(out, s, 16);
    wipe(s, sizeof s);
}

// The 96-bit IV followed by a big-endian 32-bit counter; counter 1 is J0, which is kept for the
// tag.
void counter_block(const uint8_t iv[12], uint32_t ctr, uint8_t block[16]) {
    std::memcpy(block, iv, 12);
    base::store_be32(block + 12, ctr);
}

void gcm_ctr_portable(const aes256_key_schedule* ks, const uint8_t iv[12], const uint8_t* in, size_t len,
                      uint8_t* out) {
    uint8_t cb[16], keystream[16];
    uint32_t ctr = 2;
    for (size_t off = 0; off < len; off += 16, ++ctr) {
        counter_block(iv, ctr, cb);
        encrypt_block(ks, cb, keystream);
        // The last block may be partial, and only its first n keystream bytes are used, so len
        // need not be a multiple of 16.
        const size_t n = len - off < 16 ? len - off : 16;
        for (size_t i = 0; i < n; ++i) out[off + i] = in[off + i] ^ keystream[i];
    }
    wipe(keystream, sizeof keystream);
}

// GF(2^128) in the bit order of SP 800-38D: the first byte's top bit is the
// coefficient of x^0. hi holds bytes 0-7, lo bytes 8-15, big-endian.
struct Block128 {
    uint64_t hi, lo;
};

Block128 load_block(const uint8_t* p) { return {base::load_be64(p), base::load_be64(p + 8)}; }

// X * Y, SP 800-38D algorithm 1, with masks in place of its branches.
Block128 gf128_mul(Block128 x, Block128 y) {
    Block128 z{0, 0}, v = y;
    for (int i = 0; i < 128; ++i) {
        const uint64_t word = i < 64 ? x.hi : x.lo;
        const uint64_t bit = (word >> (63 - (i & 63))) & 1;
        // All ones when bit i of x is set, else zero, so z gains v without a branch.
        const uint64_t take = 0 - bit;
        z.hi ^= v.hi & take;
        z.lo ^= v.lo & take;
        // A mask from v's lowest bit, the coefficient of x^127. When that bit is set, the shift
        // overflows and R (0xE1 followed by zeros) is folded into the top.
        const uint64_t carry = 0 - (v.lo & 1);
        v.lo = (v.lo >> 1) | (v.hi << 63);
        v.hi = (v.hi >> 1) ^ (0xe100000000000000ull & carry);
    }
    return z;
}

void ghash_portable(Block128 h, Block128& x, const uint8_t* data, size_t len) {
    for (size_t off = 0; off < len; off += 16) {
        uint8_t blk[16] = {};
        // A partial final block is zero-padded. x carries over between calls, so the AAD and the
        // ciphertext are each padded on their own.
        std::memcpy(blk, data + off, len - off < 16 ? len - off : 16);
        const Block128 b = load_block(blk);
        x.hi ^= b.hi;
        x.lo ^= b.lo;
        x = gf128_mul(x, h);
    }
}

void gcm_tag_portable(const aes256_key_schedule* ks, const uint8_t iv[12], const uint8_t* aad, size_t aad_len,
                      const uint8_t* ct, size_t len, uint8_t tag[16]) {
    uint8_t buf[16] = {};
    // H is the encryption of the all-zero block, computed in place.
    encrypt_block(ks, buf, buf);
    const Block128 h = load_block(buf);
    Block128 x{0, 0};
    ghash_portable(h, x, aad, aad_len);
    ghash_portable(h, x, ct, len);
    // The length block holds the bit lengths of the AAD (high half) and the ciphertext (low half)
    // and goes in as the last GHASH input.
    x.hi ^= static_cast<uint64_t>(aad_len) * 8;
    x.lo ^= static_cast<uint64_t>(len) * 8;
    x = gf128_mul(x, h);
    counter_block(iv, 1, buf);
    encrypt_block(ks, buf, buf);
    // Each tag byte is E(K, J0) XOR the GHASH value read out big-endian, with byte 0 taken from
    // the top of hi.
    for (int i = 0; i < 8; ++i) {
        tag[i] = buf[i] ^ static_cast<uint8_t>(x.hi >> (56 - 8 * i));
        tag[8 + i] = buf[8 + i] ^ static_cast<uint8_t>(x.lo >> (56 - 8 * i));
    }
    wipe(buf, sizeof buf);
}

struct GcmKernels {
    detail::GcmCtrFn ctr;
    detail::GcmTagFn tag;
};

// The feature bits each path needs; the wide path needs everything the AES-NI path needs, and
// more.
constexpr uint32_t kNiNeeds = hardware::kAes | hardware::kPclmul | hardware::kSse41 | hardware::kSsse3;
constexpr uint32_t kWideNeeds = kNiNeeds | hardware::kAvx2 | hardware::kVaes | hardware::kVpclmulqdq;

// Lists each path with its feature bits and kernels; the portable entry needs no features.
constexpr hardware::PathEntry<AesPath, GcmKernels> kPaths[] = {
    {AesPath::wide, kWideNeeds, {detail::gcm_ctr_wide, detail::gcm_tag_wide}},
    {AesPath::aes_ni, kNiNeeds, {detail::gcm_ctr_ni, detail::gcm_tag_ni}},
    {AesPath::portable, 0, {gcm_ctr_portable, gcm_tag_portable}},
};
// constinit makes g_paths constant-initialized, so it is ready before any dynamic initializer
// could call the cipher.
constinit hardware::Dispatch g_paths{kPaths};

}  // namespace

AesPath aes_gcm_path() { return g_paths.path(); }

AesPath aes_gcm_use_path(AesPath p) { return g_paths.use(p); }

void aes256_expand_key(const uint8_t key[32], aes256_key_schedule* ks) {
    // The 15 round keys form one run of 60 four-byte words; the first eight words are the key
    // itself.
    uint8_t* w = &ks->rk[0][0];  // 60 words of 4 bytes
    std::memcpy(w, key, 32);
    uint8_t rcon = 0x01;
    for (int i = 8; i < 60; ++i) {
        // Eight bytes so that sbox8 can run on the word; the upper four result bytes are
        // discarded.
        uint8_t t[8] = {};
        std::memcpy(t, w + 4 * (i - 1), 4);
        // For AES-256, every eighth word gets RotWord, SubWord and the round constant, and the
        // word four after it gets SubWord only.
        if (i % 8 == 0) {
            const uint8_t first = t[0];  // RotWord
            t[0] = t[1];
            t[1] = t[2];
            t[2] = t[3];
            t[3] = first;
        }
        if (i % 4 == 0) base::store_le64(t, sbox8(base::load_le64(t)));  // SubWord
        if (i % 8 == 0) {
            t[0] ^= rcon;
            // Rcon doubles without reduction: its seven uses run from 0x01 to 0x40, so it never
            // needs to pass 0x80.
            rcon = static_cast<uint8_t>(rcon << 1);
        }
        for (int j = 0; j < 4; ++j) w[4 * i + j] = w[4 * (i - 8) + j] ^ t[j];
        wipe(t, sizeof t);
    }
}

void aes256_gcm_encrypt(const aes256_key_schedule* ks, const uint8_t iv[12], const uint8_t* pt, size_t len,
                        const uint8_t* aad, size_t aad_len, uint8_t* ct, uint8_t tag[16]) {
    const GcmKernels& p = g_paths.impl();
    // The tag is taken over the ciphertext, so the CTR pass must run first.
    p.ctr(ks, iv, pt, len, ct);
    p.tag(ks, iv, aad, aad_len, ct, len, tag);
}

int32_t aes256_gcm_decrypt(const aes256_key_schedule* ks, const uint8_t iv[12], const uint8_t* ct, size_t len,
                           const uint8_t* aad, size_t aad_len, const uint8_t tag[16], uint8_t* pt) {
    const GcmKernels& p = g_paths.impl();
    uint8_t expected[16];
    // The tag is checked against the ciphertext before any plaintext is produced.
    p.tag(ks, iv, aad, aad_len, ct, len, expected);
    const int32_t verdict = ct_compare(expected, tag, 16);
    wipe(expected, sizeof expected);
    if (verdict != 0) {
        // On a mismatch the output is cleared, so the caller gets zeros rather than stale bytes.
        if (len > 0) std::memset(pt, 0, len);
        return -1;
    }
    p.ctr(ks, iv, ct, len, pt);
    return 0;
}

}  // namespace crypto
