// The crypto stack against OpenSSL, in one run:
//   SHA-256 and AES-256-GCM (encrypt + tag) on 16 KiB messages, X25519,
//   PhiSign sign and verify next to Ed25519.
// Build: the target crypto_bench exists when Google Benchmark and OpenSSL
// are found. Run: build/<dir>/bin/crypto_bench
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/ratio_report.h"
#include "crypto/aes_gcm.h"
#include "crypto/phisign.h"
#include "crypto/sha256.h"
#include "crypto/x25519.h"

namespace {

// SetBytesProcessed multiplies the iteration count by this length, so the SHA-256 and AES-GCM
// pairs report throughput over the same 16 KiB message.
constexpr size_t kMessage = 16 * 1024;

// Byte i is seed + 131*i mod 256, so every run and both libraries get identical inputs, and
// distinct seeds keep key, nonce and message apart; seed 1 gives 1, 132, 7, 138, ...
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 131 * i);
    return v;
}

void Sha256_Kestrova(benchmark::State& st) {
    const auto msg = pattern(kMessage, 1);
    uint8_t d[32];
    for (auto _ : st) {
        crypto::sha256(msg.data(), msg.size(), d);
        // Keeping the digest observable stops the compiler from dropping the hash call as dead
        // work.
        benchmark::DoNotOptimize(d);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * kMessage));
}

void Sha256_OpenSSL(benchmark::State& st) {
    const auto msg = pattern(kMessage, 1);
    uint8_t d[32];
    for (auto _ : st) {
        SHA256(msg.data(), msg.size(), d);
        benchmark::DoNotOptimize(d);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * kMessage));
}

void AesGcm_Kestrova(benchmark::State& st) {
    const auto key = pattern(32, 2), iv = pattern(12, 3), msg = pattern(kMessage, 4);
    std::vector<uint8_t> ct(kMessage);
    uint8_t tag[16];
    crypto::aes256_key_schedule ks;
    // The key schedule is expanded once, outside the loop, so only encryption and tagging are
    // timed, as on the OpenSSL side where the key is also set once.
    crypto::aes256_expand_key(key.data(), &ks);
    for (auto _ : st) {
        // No additional authenticated data is passed, matching the OpenSSL side, which supplies
        // none.
        crypto::aes256_gcm_encrypt(&ks, iv.data(), msg.data(), msg.size(), nullptr, 0, ct.data(), tag);
        benchmark::DoNotOptimize(tag);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * kMessage));
}

void AesGcm_OpenSSL(benchmark::State& st) {
    const auto key = pattern(32, 2), iv = pattern(12, 3), msg = pattern(kMessage, 4);
    // The 16 bytes past the message give EVP_EncryptFinal_ex room to write after the len bytes
    // already produced.
    std::vector<uint8_t> ct(kMessage + 16);
    uint8_t tag[16];
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Cipher and key are fixed here; the nonce is left null and supplied on each iteration.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nullptr);
    for (auto _ : st) {
        int len = 0;
        // Re-initialising with only the nonce starts a new GCM message while keeping the expanded
        // key, so one iteration matches one aes256_gcm_encrypt call.
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv.data());
        EVP_EncryptUpdate(ctx, ct.data(), &len, msg.data(), static_cast<int>(msg.size()));
        EVP_EncryptFinal_ex(ctx, ct.data() + len, &len);
        // The tag can be read only after the final call has completed the message.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
        benchmark::DoNotOptimize(tag);
    }
    EVP_CIPHER_CTX_free(ctx);
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * kMessage));
}

void X25519_Kestrova(benchmark::State& st) {
    const auto k = pattern(32, 5), u = pattern(32, 6);
    uint8_t out[32];
    for (auto _ : st) {
        crypto::x25519(out, k.data(), u.data());
        benchmark::DoNotOptimize(out);
    }
}

void X25519_OpenSSL(benchmark::State& st) {
    const auto k = pattern(32, 5);
    uint8_t peer_pub[32];
    // The peer's public key comes from this library's own x25519 on the base point, outside the
    // timed loop, so OpenSSL gets a proper public key; the Kestrova run instead uses pattern 6 as
    // the u-coordinate directly.
    crypto::x25519(peer_pub, pattern(32, 6).data(), crypto::x25519_base_u);
    EVP_PKEY* priv = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, k.data(), 32);
    EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer_pub, 32);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(priv, nullptr);
    EVP_PKEY_derive_init(ctx);
    // The derive context is prepared once, so each iteration times only the shared-secret
    // computation.
    EVP_PKEY_derive_set_peer(ctx, peer);
    uint8_t out[32];
    for (auto _ : st) {
        // EVP_PKEY_derive reads len as the buffer size and overwrites it with the output length,
        // so it is reset on every pass.
        size_t len = sizeof out;
        EVP_PKEY_derive(ctx, out, &len);
        benchmark::DoNotOptimize(out);
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    EVP_PKEY_free(priv);
}

// One 64-byte message, built at static initialisation, is shared by every sign and verify run.
const std::vector<uint8_t> kSignMsg = pattern(64, 7);

// The first 32 bytes hold seed 8, the same bytes ed25519_key gives OpenSSL; Verify_PhiSign passes
// bytes + 32 as the public key.
crypto::phisign_keypair phisign_key() {
    crypto::phisign_keypair kp{};
    const auto seed = pattern(32, 8);
    std::copy(seed.begin(), seed.end(), kp.bytes);
    crypto::phisign_keygen(&kp);
    return kp;
}

void Sign_PhiSign(benchmark::State& st) {
    const crypto::phisign_keypair kp = phisign_key();
    uint8_t sig[64];
    for (auto _ : st) {
        crypto::phisign_sign(sig, &kp, kSignMsg.data(), kSignMsg.size());
        benchmark::DoNotOptimize(sig);
    }
}

void Verify_PhiSign(benchmark::State& st) {
    const crypto::phisign_keypair kp = phisign_key();
    uint8_t sig[64];
    // The signature is made once before the loop, so the loop times only its verification.
    crypto::phisign_sign(sig, &kp, kSignMsg.data(), kSignMsg.size());
    for (auto _ : st)
        benchmark::DoNotOptimize(crypto::phisign_verify(sig, kp.bytes + 32, kSignMsg.data(), kSignMsg.size()));
}

EVP_PKEY* ed25519_key() {
    const auto seed = pattern(32, 8);
    return EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), 32);
}

void Sign_Ed25519_OpenSSL(benchmark::State& st) {
    EVP_PKEY* key = ed25519_key();
    uint8_t sig[64];
    for (auto _ : st) {
        // The digest context is created and freed inside the loop, so each Ed25519 signing also
        // pays for that setup.
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t len = sizeof sig;
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, sig, &len, kSignMsg.data(), kSignMsg.size());
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(sig);
    }
    EVP_PKEY_free(key);
}

void Verify_Ed25519_OpenSSL(benchmark::State& st) {
    EVP_PKEY* key = ed25519_key();
    uint8_t sig[64];
    size_t len = sizeof sig;
    EVP_MD_CTX* sctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(sctx, nullptr, nullptr, nullptr, key);
    // As with PhiSign, one signature is made before the timed loop.
    EVP_DigestSign(sctx, sig, &len, kSignMsg.data(), kSignMsg.size());
    EVP_MD_CTX_free(sctx);
    for (auto _ : st) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key);
        benchmark::DoNotOptimize(EVP_DigestVerify(ctx, sig, len, kSignMsg.data(), kSignMsg.size()));
        EVP_MD_CTX_free(ctx);
    }
    EVP_PKEY_free(key);
}

}  // namespace

BENCHMARK(Sha256_Kestrova);
BENCHMARK(Sha256_OpenSSL);
BENCHMARK(AesGcm_Kestrova);
BENCHMARK(AesGcm_OpenSSL);
BENCHMARK(X25519_Kestrova);
BENCHMARK(X25519_OpenSSL);
BENCHMARK(Sign_PhiSign);
BENCHMARK(Sign_Ed25519_OpenSSL);
BENCHMARK(Verify_PhiSign);
BENCHMARK(Verify_Ed25519_OpenSSL);

int main(int argc, char** argv) {
    // Each triple is a row label followed by the two registered benchmark names whose times are
    // set against each other; the names must match the BENCHMARK registrations exactly.
    return bench::run_with_ratios(argc, argv,
                                  {{"SHA-256 16 KiB, Kestrova vs OpenSSL", "Sha256_Kestrova", "Sha256_OpenSSL"},
                                   {"AES-256-GCM 16 KiB, Kestrova vs OpenSSL", "AesGcm_Kestrova", "AesGcm_OpenSSL"},
                                   {"X25519, Kestrova vs OpenSSL", "X25519_Kestrova", "X25519_OpenSSL"},
                                   {"sign, PhiSign vs OpenSSL Ed25519", "Sign_PhiSign", "Sign_Ed25519_OpenSSL"},
                                   {"verify, PhiSign vs OpenSSL Ed25519", "Verify_PhiSign", "Verify_Ed25519_OpenSSL"}});
}
