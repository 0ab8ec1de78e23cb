// Constant-time check under valgrind's memcheck: the secret bytes are marked
// undefined, so memcheck reports every branch and every memory index that
// depends on them. Zero reports is the pass. Run as
//   valgrind --error-exitcode=1 crypto_ct_valgrind
#include <cpuid.h>
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>

#include "crypto/aes_gcm.h"
#include "crypto/ct.h"
#include "crypto/edwards25519.h"
#include "crypto/phisign.h"
#include "crypto/sha256.h"
#include "crypto/x25519.h"
#include "hardware/cpu.h"
#include "tests/reference/edwards_plain.h"

using namespace crypto;

namespace {

template <class T>
void secret(T* p, size_t n = sizeof(T)) {
    VALGRIND_MAKE_MEM_UNDEFINED(p, n);
}
template <class T>
void declassify(T* p, size_t n = sizeof(T)) {
    VALGRIND_MAKE_MEM_DEFINED(p, n);
}

void fill(uint8_t* p, size_t n, uint8_t seed) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + 37 * i);
}

// valgrind 3.19 decodes MULX, ADCX and ADOX (whatever the host has), but
// its CPUID claims no ADX: under valgrind the mulx path is chosen on a
// CPUID that adds BMI2 and ADX to valgrind's own.
hardware::CpuidRegs cpuid_with_adx(uint32_t leaf, uint32_t subleaf) {
    hardware::CpuidRegs r;
    if (leaf > __get_cpuid_max(leaf & 0x80000000u, nullptr)) return r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    if (leaf == 7 && subleaf == 0 && RUNNING_ON_VALGRIND) r.ebx |= (1u << 8) | (1u << 19);
    return r;
}

void check_x25519(X25519Path path, const char* name) {
    if (path == X25519Path::mulx) hardware::set_cpuid_hook(cpuid_with_adx);
    const bool available = x25519_use_path(path) == path;
    hardware::set_cpuid_hook(nullptr);
    if (!available) {
        std::printf("note: X25519 %s path not available here, not checked\n", name);
        return;
    }
    uint8_t k[32], u[32], out[32];
    fill(k, 32, 1);
    fill(u, 32, 2);
    secret(k);
    x25519(out, k, x25519_base_u);
    x25519(out, k, u);
    declassify(out);
}

void check_ge_scalarmult() {
    uint8_t k[32], enc[32];
    fill(k, 32, 3);
    secret(k);
    const ge_point b = ge_base();
    ge_point p;
    ge_scalarmult_plain(&p, k, &b);
    declassify(&p);
    ge_encode(enc, &p);
    // The base-point table: every entry of a row is read for each digit.
    ge_scalarmult_base(&p, k);
    ge_encode(enc, &p);
    declassify(enc);
}

// Key generation and signing with a secret seed: the hashes, the scalar
// reduction, the base-point multiplication and the final S.
void check_phisign_sign() {
    phisign_keypair kp;
    fill(kp.bytes, 32, 10);
    secret(kp.bytes, 32);
    phisign_keygen(&kp);
    declassify(kp.bytes + 32, 32);
    uint8_t sig[64];
    phisign_sign(sig, &kp, "message", 7);
    declassify(sig);
}

void check_tag_compare() {
    uint8_t a[16], b[16];
    fill(a, 16, 4);
    std::memcpy(b, a, 16);
    b[15] ^= 1;
    secret(a);
    secret(b);
    int32_t r = ct_compare(a, b, 16);
    declassify(&r);
    if (r != -1) std::printf("ct_compare: wrong verdict\n");
}

// valgrind 3.19 decodes neither the SHA extensions nor VAES/VPCLMULQDQ,
// and its CPUID says so: those paths are then skipped, with a note.
void check_aes_gcm(AesPath path, const char* name) {
    if (aes_gcm_use_path(path) != path) {
        std::printf("note: AES-GCM %s path not available here, not checked\n", name);
        return;
    }
    // Past 256 bytes, so the sixteen-block loops run too.
    uint8_t key[32], iv[12], pt[300], aad[7], ct[300], tag[16];
    fill(key, 32, 5);
    fill(iv, 12, 6);
    fill(pt, sizeof pt, 7);
    fill(aad, 7, 8);
    secret(key);
    secret(pt);
    aes256_key_schedule ks;
    aes256_expand_key(key, &ks);
    aes256_gcm_encrypt(&ks, iv, pt, sizeof pt, aad, sizeof aad, ct, tag);
    declassify(ct);
    declassify(tag);
}

void check_hmac(ShaPath path, const char* name) {
    if (sha256_use_path(path) != path) {
        std::printf("note: SHA-256 %s path not available here, not checked\n", name);
        return;
    }
    uint8_t key[32], mac[32];
    fill(key, 32, 9);
    secret(key);
    hmac_sha256(key, "message", 7, mac);
    declassify(mac);
}

}  // namespace

int main() {
    if (!RUNNING_ON_VALGRIND) std::printf("note: not under valgrind, nothing is checked\n");
    check_x25519(X25519Path::portable, "portable");
    check_x25519(X25519Path::mulx, "mulx");
    check_ge_scalarmult();
    check_phisign_sign();
    check_tag_compare();
    check_aes_gcm(AesPath::portable, "portable");
    check_aes_gcm(AesPath::aes_ni, "AES-NI");
    check_aes_gcm(AesPath::wide, "VAES");
    check_hmac(ShaPath::portable, "portable");
    check_hmac(ShaPath::sha_ni, "SHA-NI");
    const unsigned errors = VALGRIND_COUNT_ERRORS;
    std::printf("secret-dependent branches or indices: %u\n", errors);
    return errors == 0 ? 0 : 1;
}
