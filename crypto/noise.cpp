/*
 * Implements the Noise symmetric-state and handshake steps for the XX pattern over X25519,
 * AES-256-GCM and SHA-256, and a run of both parties inside one process. Each cipher call expands
 * a fresh key schedule and wipes it afterwards. The symmetric state chains ck and h through hkdf2
 * and noise_mix_hash, and has_key decides whether data is encrypted or copied. noise_write_message
 * and noise_read_message walk the token row kPattern[next], so the parties must alternate in
 * pattern order: writers_turn checks this, and next advances only after a message completes.
 * noise_xx_run drives three write/read pairs and then compares the split keys of both sides.
 */
#include "crypto/noise.h"

#include <cstring>

#include "base/bytes.h"
#include "crypto/aes_gcm.h"
#include "crypto/ct.h"
#include "crypto/sha256.h"
#include "crypto/x25519.h"

namespace crypto {

namespace {

// The framework's HKDF with two outputs.
void hkdf2(const uint8_t ck[32], const uint8_t* ikm, size_t ikm_len, uint8_t o1[32], uint8_t o2[32]) {
    // temp is HMAC(ck, ikm). Then o1 = HMAC(temp, 0x01) and o2 = HMAC(temp, o1 || 0x02), so o1
    // must be written before o2 is computed.
    uint8_t temp[32];
    const uint8_t one = 0x01, two = 0x02;
    hmac_sha256(ck, ikm, ikm_len, temp);
    hmac_sha256(temp, &one, 1, o1);
    hmac_sha256_parts(temp, {{o1, 32}, {&two, 1}}, o2);
    wipe(temp, sizeof temp);
}

void nonce_bytes(uint64_t n, uint8_t iv[12]) {
    // The 12-byte IV is four zero bytes followed by n big-endian; for example, n = 1 leaves bytes
    // 4 to 10 zero and sets byte 11 to 01.
    std::memset(iv, 0, 4);
    base::store_be64(iv + 4, n);
}

}  // namespace

void noise_cipher_encrypt(const uint8_t k[32], uint64_t n, const uint8_t* ad, size_t ad_len, const uint8_t* pt,
                          size_t len, uint8_t* out) {
    aes256_key_schedule ks;
    uint8_t iv[12];
    aes256_expand_key(k, &ks);
    nonce_bytes(n, iv);
    aes256_gcm_encrypt(&ks, iv, pt, len, ad, ad_len, out, out + len);
    wipe(&ks, sizeof ks);
}

int32_t noise_cipher_decrypt(const uint8_t k[32], uint64_t n, const uint8_t* ad, size_t ad_len, const uint8_t* in,
                             size_t len, uint8_t* pt) {
    // Input shorter than the tag is rejected before any key work. Otherwise the last 16 bytes are
    // the tag and body is the ciphertext length.
    if (len < kNoiseTagLen) return -1;
    aes256_key_schedule ks;
    uint8_t iv[12];
    aes256_expand_key(k, &ks);
    nonce_bytes(n, iv);
    const size_t body = len - kNoiseTagLen;
    const int32_t r = aes256_gcm_decrypt(&ks, iv, in, body, ad, ad_len, in + body, pt);
    wipe(&ks, sizeof ks);
    return r;
}

void noise_init_symmetric(noise_symmetric_state* ss, const void* name, size_t name_len) {
    std::memset(ss, 0, sizeof *ss);
    // Names of up to 32 bytes are copied, and the memset above zero-pads them; longer names are
    // hashed. The 28-byte protocol name takes the copy path.
    if (name_len <= 32)
        std::memcpy(ss->h, name, name_len);
    else
        sha256(name, name_len, ss->h);
    std::memcpy(ss->ck, ss->h, 32);
    ss->has_key = false;
    ss->n = 0;
}

void noise_mix_hash(noise_symmetric_state* ss, const void* data, size_t len) {
    sha256_ctx c;
    sha256_init(&c);
    sha256_update(&c, ss->h, 32);
    sha256_update(&c, data, len);
    sha256_final(&c, ss->h);
}

void noise_mix_key(noise_symmetric_state* ss, const uint8_t ikm[32]) {
    uint8_t ck[32];
    // The new chaining key goes through a temporary while k is written in place. A new key
    // restarts the nonce at 0.
    hkdf2(ss->ck, ikm, 32, ck, ss->k);
    std::memcpy(ss->ck, ck, 32);
    wipe(ck, sizeof ck);
    ss->has_key = true;
    ss->n = 0;
}

size_t noise_encrypt_and_hash(noise_symmetric_state* ss, const uint8_t* pt, size_t len, uint8_t* out) {
    size_t out_len = len;
    if (ss->has_key) {
        // Passing h as associated data ties the ciphertext to the transcript so far. n rises after
        // every encryption, so no nonce repeats under one key.
        noise_cipher_encrypt(ss->k, ss->n, ss->h, 32, pt, len, out);
        ++ss->n;
        out_len += kNoiseTagLen;
    } else if (len > 0) {
        // memmove is used because out and pt may overlap.
        std::memmove(out, pt, len);
    }
    // The sent bytes (ciphertext and tag) are hashed, the same bytes the reader hashes, which
    // keeps both h values equal.
    noise_mix_hash(ss, out, out_len);
    return out_len;
}

int32_t noise_decrypt_and_hash(noise_symmetric_state* ss, const uint8_t* in, size_t len, uint8_t* pt) {
    if (ss->has_key) {
        // A bad tag returns here, before n or h change, so a failed read leaves the state as it
        // was.
        if (noise_cipher_decrypt(ss->k, ss->n, ss->h, 32, in, len, pt) != 0) return -1;
        ++ss->n;
    } else if (len > 0) {
        std::memmove(pt, in, len);
    }
    noise_mix_hash(ss, in, len);
    return 0;
}

// Empty ikm: k1 and k2 derive from ck alone.
void noise_split(const noise_symmetric_state* ss, uint8_t k1[32], uint8_t k2[32]) { hkdf2(ss->ck, nullptr, 0, k1, k2); }

void noise_keypair_from_private(noise_keypair* kp, const uint8_t priv[32]) {
    std::memcpy(kp->priv, priv, 32);
    x25519(kp->pub, kp->priv, x25519_base_u);
}

void noise_handshake_init(noise_handshake_state* hs, NoiseRole role, const noise_keypair* s, const noise_keypair* e,
                          const void* name, size_t name_len, const void* prologue, size_t prologue_len) {
    std::memset(hs, 0, sizeof *hs);
    noise_init_symmetric(&hs->ss, name, name_len);
    noise_mix_hash(&hs->ss, prologue, prologue_len);
    hs->role = role;
    hs->s = *s;
    hs->e = *e;
    hs->next = 0;
}

namespace {

enum class Token : uint8_t { e, s, ee, es, se, end };

// One row per handshake message, indexed by next and ended by Token::end.
constexpr Token kPattern[3][5] = {
    {Token::e, Token::end},
    {Token::e, Token::ee, Token::s, Token::es, Token::end},
    {Token::s, Token::se, Token::end},
};

// The DH of a key-agreement token, from this party's point of view.
void token_dh(const noise_handshake_state* hs, Token t, uint8_t out[32]) {
    const bool initiator = hs->role == NoiseRole::initiator;
    switch (t) {
    case Token::ee:
        x25519(out, hs->e.priv, hs->re);
        break;
    case Token::es:
        // es pairs the initiator's ephemeral with the responder's static from either side, and se
        // mirrors it, so both parties reach the same shared value.
        initiator ? x25519(out, hs->e.priv, hs->rs) : x25519(out, hs->s.priv, hs->re);
        break;
    case Token::se:
        initiator ? x25519(out, hs->s.priv, hs->re) : x25519(out, hs->e.priv, hs->rs);
        break;
    default:
        break;
    }
}

void mix_dh(noise_handshake_state* hs, Token t) {
    uint8_t dh[32];
    token_dh(hs, t, dh);
    noise_mix_key(&hs->ss, dh);
    wipe(dh, sizeof dh);
}

bool writers_turn(const noise_handshake_state* hs, bool writing) {
    if (hs->next > 2) return false;
    // Messages 0 and 2 are the initiator's and message 1 the responder's. For example, with next =
    // 1 and a responder writing, false == (false == true) holds, so it is that party's turn. next
    // = 3 means the handshake is over.
    const bool initiator_writes = hs->next % 2 == 0;
    return (hs->role == NoiseRole::initiator) == (initiator_writes == writing);
}

}  // namespace

int32_t noise_write_message(noise_handshake_state* hs, const uint8_t* payload, size_t payload_len, uint8_t* msg,
                            size_t* msg_len) {
    if (!writers_turn(hs, true)) return -1;
    size_t off = 0;
    // e goes out in clear. s passes through encrypt_and_hash, so in messages 2 and 3 it is
    // encrypted, because a DH has already been mixed in. Message 2 is then 32 + 48 + 16 = 96 bytes
    // and message 3 is 48 + 16 = 64.
    for (const Token* t = kPattern[hs->next]; *t != Token::end; ++t) {
        if (*t == Token::e) {
            std::memcpy(msg + off, hs->e.pub, 32);
            noise_mix_hash(&hs->ss, hs->e.pub, 32);
            off += 32;
        } else if (*t == Token::s) {
            off += noise_encrypt_and_hash(&hs->ss, hs->s.pub, 32, msg + off);
        } else {
            mix_dh(hs, *t);
        }
    }
    off += noise_encrypt_and_hash(&hs->ss, payload, payload_len, msg + off);
    *msg_len = off;
    ++hs->next;
    return 0;
}

int32_t noise_read_message(noise_handshake_state* hs, const uint8_t* msg, size_t msg_len, uint8_t* payload,
                           size_t* payload_len) {
    if (!writers_turn(hs, false)) return -1;
    size_t off = 0;
    for (const Token* t = kPattern[hs->next]; *t != Token::end; ++t) {
        if (*t == Token::e) {
            // off never passes msg_len, since each token checks the length before advancing, so
            // the subtraction cannot wrap.
            if (msg_len - off < 32) return -1;
            std::memcpy(hs->re, msg + off, 32);
            noise_mix_hash(&hs->ss, hs->re, 32);
            off += 32;
        } else if (*t == Token::s) {
            // A static key is 48 bytes once a key is set and 32 before.
            const size_t n = 32 + (hs->ss.has_key ? kNoiseTagLen : 0);
            if (msg_len - off < n) return -1;
            if (noise_decrypt_and_hash(&hs->ss, msg + off, n, hs->rs) != 0) return -1;
            off += n;
        } else {
            mix_dh(hs, *t);
        }
    }
    const size_t rest = msg_len - off;
    // With a key, the rest must hold at least the tag, or rest - 16 would wrap.
    if (hs->ss.has_key && rest < kNoiseTagLen) return -1;
    if (noise_decrypt_and_hash(&hs->ss, msg + off, rest, payload) != 0) return -1;
    *payload_len = hs->ss.has_key ? rest - kNoiseTagLen : rest;
    ++hs->next;
    return 0;
}

int32_t noise_xx_run(phi_csprng* rng, const noise_xx_display* display) {
    uint8_t priv[4][32];  // ie, is, re, rs, in drawing order
    // One read of 128 bytes supplies all four private keys.
    if (phi_csprng_read(rng, &priv[0][0], sizeof priv) != 0) {
        wipe(priv, sizeof priv);
        return -1;
    }
    noise_keypair ie, is, re, rs;
    noise_keypair_from_private(&ie, priv[0]);
    noise_keypair_from_private(&is, priv[1]);
    noise_keypair_from_private(&re, priv[2]);
    noise_keypair_from_private(&rs, priv[3]);
    wipe(priv, sizeof priv);
    if (display->static_keys) display->static_keys(display->ctx, is.pub, rs.pub);

    noise_handshake_state ini, res;
    noise_handshake_init(&ini, NoiseRole::initiator, &is, &ie, kNoiseProtocolName, sizeof kNoiseProtocolName - 1,
                         kNoisePrologue, sizeof kNoisePrologue - 1);
    noise_handshake_init(&res, NoiseRole::responder, &rs, &re, kNoiseProtocolName, sizeof kNoiseProtocolName - 1,
                         kNoisePrologue, sizeof kNoisePrologue - 1);

    uint8_t msg[96], payload[96];
    size_t len = 0, payload_len = 0;
    int32_t result = -1;
    noise_handshake_state* writer[3] = {&ini, &res, &ini};
    noise_handshake_state* reader[3] = {&res, &ini, &res};
    // The order is initiator, responder, initiator, matching writers_turn.
    for (int i = 0; i < 3; ++i) {
        noise_write_message(writer[i], nullptr, 0, msg, &len);
        if (display->in_transit) display->in_transit(display->ctx, i, msg, len);
        // On a failed read, control jumps past the split, so result stays -1.
        if (noise_read_message(reader[i], msg, len, payload, &payload_len) != 0) goto done;
        if (i == 0 && display->message1_sent) display->message1_sent(display->ctx);
        if (i == 1 && display->message2_ee) {
            uint8_t ee[32];
            // The ee value is recomputed only for display; the handshake states are not read.
            x25519(ee, re.priv, ie.pub);  // DH(re, Ie), as the responder computed it
            display->message2_ee(display->ctx, ee);
            wipe(ee, sizeof ee);
        }
    }
    {
        uint8_t i_send[32], i_recv[32], r_recv[32], r_send[32];
        noise_split(&ini.ss, i_send, i_recv);
        // The responder's first output is its receive key, so each key is compared with its
        // counterpart from the other side.
        noise_split(&res.ss, r_recv, r_send);
        if (display->transport_keys) display->transport_keys(display->ctx, i_send, i_recv);
        result = (ct_compare(i_send, r_recv, 32) == 0 && ct_compare(i_recv, r_send, 32) == 0) ? 0 : -1;
        wipe(i_send, 32);
        wipe(i_recv, 32);
        wipe(r_recv, 32);
        wipe(r_send, 32);
    }
// Both states and all four keypairs are wiped on every path, success or failure.
done:
    wipe(&ini, sizeof ini);
    wipe(&res, sizeof res);
    wipe(&ie, sizeof ie);
    wipe(&is, sizeof is);
    wipe(&re, sizeof re);
    wipe(&rs, sizeof rs);
    return result;
}

}  // namespace crypto
