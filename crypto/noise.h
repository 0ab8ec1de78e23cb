// Noise_XX_25519_AESGCM_SHA256: the symmetric and handshake state
// operations of the Noise Protocol Framework, and the in-process run of the
// XX pattern between two parties of this process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/csprng.h"

namespace crypto {

inline constexpr char kNoiseProtocolName[] = "Noise_XX_25519_AESGCM_SHA256";  // 28 bytes
inline constexpr char kNoisePrologue[] = "phi-native-v1";                     // 13 bytes
inline constexpr size_t kNoiseTagLen = 16;

struct noise_symmetric_state {
    uint8_t ck[32];
    uint8_t h[32];
    uint8_t k[32];
    bool has_key;
    uint64_t n;
};

void noise_init_symmetric(noise_symmetric_state* ss, const void* name, size_t name_len);
void noise_mix_hash(noise_symmetric_state* ss, const void* data, size_t len);
void noise_mix_key(noise_symmetric_state* ss, const uint8_t ikm[32]);
// Writes len (no key) or len + 16 bytes to out; returns that count.
size_t noise_encrypt_and_hash(noise_symmetric_state* ss, const uint8_t* pt, size_t len, uint8_t* out);
// 0 with the plaintext (len or len - 16 bytes) in pt; -1 on a bad tag or a
// short input, with the state unchanged.
[[nodiscard]] int32_t noise_decrypt_and_hash(noise_symmetric_state* ss, const uint8_t* in, size_t len, uint8_t* pt);
// The two transport keys: (k1, k2) = HKDF(ck, empty).
void noise_split(const noise_symmetric_state* ss, uint8_t k1[32], uint8_t k2[32]);

// AESGCM under key k with the nonce 0^32 || n (big-endian 64-bit); out is
// the ciphertext followed by the 16-byte tag.
void noise_cipher_encrypt(const uint8_t k[32], uint64_t n, const uint8_t* ad, size_t ad_len, const uint8_t* pt,
                          size_t len, uint8_t* out);
[[nodiscard]] int32_t noise_cipher_decrypt(const uint8_t k[32], uint64_t n, const uint8_t* ad, size_t ad_len,
                                           const uint8_t* in, size_t len, uint8_t* pt);

struct noise_keypair {
    uint8_t priv[32];  // unclamped
    uint8_t pub[32];
};
void noise_keypair_from_private(noise_keypair* kp, const uint8_t priv[32]);

enum class NoiseRole : uint8_t { initiator, responder };

struct noise_handshake_state {
    noise_symmetric_state ss;
    NoiseRole role;
    noise_keypair s, e;      // own static and ephemeral
    uint8_t rs[32], re[32];  // the remote party's, once known
    int32_t next;            // index of the next message of the pattern, 0 .. 3
};

// Initialise the symmetric state with the protocol name and mix the
// prologue in.
void noise_handshake_init(noise_handshake_state* hs, NoiseRole role, const noise_keypair* s, const noise_keypair* e,
                          const void* name, size_t name_len, const void* prologue, size_t prologue_len);

// The next message of XX -> e; <- e, ee, s, es; -> s, se with its payload.
// Returns 0 and the message length, or -1 when it is not this party's turn
// or the handshake is over.
int32_t noise_write_message(noise_handshake_state* hs, const uint8_t* payload, size_t payload_len, uint8_t* msg,
                            size_t* msg_len);
// Reads the next message; 0 with the payload, -1 when it is short, out of
// turn or fails to decrypt.
[[nodiscard]] int32_t noise_read_message(noise_handshake_state* hs, const uint8_t* msg, size_t msg_len,
                                         uint8_t* payload, size_t* payload_len);

// What the in-process run reports, in this order, to whoever shows it.
struct noise_xx_display {
    void* ctx;
    void (*static_keys)(void* ctx, const uint8_t is_pub[32], const uint8_t rs_pub[32]);
    void (*message1_sent)(void* ctx);
    void (*message2_ee)(void* ctx, const uint8_t ee[32]);
    void (*transport_keys)(void* ctx, const uint8_t send[32], const uint8_t recv[32]);
    // Optional: sees (and may change) each message between the parties.
    void (*in_transit)(void* ctx, int index, uint8_t* msg, size_t len);
};

// Draws ie, is, re, rs from the generator, runs the three messages with the
// fixed name and prologue and empty payloads, splits both states. 0 when
// both reads succeeded and both parties hold the same two keys; -1
// otherwise (also when the generator gives no key).
int32_t noise_xx_run(phi_csprng* rng, const noise_xx_display* display);

}  // namespace crypto
