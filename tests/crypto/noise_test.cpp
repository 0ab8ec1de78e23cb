// Noise_XX_25519_AESGCM_SHA256: the published vectors driven through the
// state operations, the in-process run, tampering and the prologue and
// protocol-name rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/noise.h"
#include "platform/platform.h"
#include "tests/support/vectors.h"

using namespace crypto;
using ctest::Bytes;
using ctest::hex;
using ctest::unhex;

namespace {

const std::string kName = kNoiseProtocolName;

void init_party(noise_handshake_state* hs, NoiseRole role, const Bytes& s_priv, const Bytes& e_priv,
                const Bytes& prologue, const std::string& name = kName) {
    noise_keypair s, e;
    noise_keypair_from_private(&s, s_priv.data());
    noise_keypair_from_private(&e, e_priv.data());
    noise_handshake_init(hs, role, &s, &e, name.data(), name.size(), prologue.data(), prologue.size());
}

// One message from writer to reader; the reader's result.
int32_t pass(noise_handshake_state* w, noise_handshake_state* r, const Bytes& payload, Bytes* wire = nullptr,
             int flip_bit = -1) {
    Bytes msg(payload.size() + 128);
    size_t len = 0;
    EXPECT_EQ(noise_write_message(w, payload.data(), payload.size(), msg.data(), &len), 0);
    msg.resize(len);
    if (flip_bit >= 0) msg[flip_bit / 8] ^= static_cast<uint8_t>(1u << (flip_bit % 8));
    if (wire) *wire = msg;
    Bytes got(msg.size() + 1);
    size_t got_len = 0;
    const int32_t rc = noise_read_message(r, msg.data(), msg.size(), got.data(), &got_len);
    if (rc == 0) {
        got.resize(got_len);
        EXPECT_EQ(got, payload);
    }
    return rc;
}

TEST(Noise, PublishedVectors) {
    const auto file = ctest::vectors("noise_xx_25519_aesgcm_sha256.json");
    ASSERT_EQ(file["vectors"].items.size(), 3u);
    for (const auto& v : file["vectors"].items) {
        SCOPED_TRACE(v["source"].str);
        noise_handshake_state ini, res;
        init_party(&ini, NoiseRole::initiator, unhex(v["init_static"].str), unhex(v["init_ephemeral"].str),
                   unhex(v["init_prologue"].str));
        init_party(&res, NoiseRole::responder, unhex(v["resp_static"].str), unhex(v["resp_ephemeral"].str),
                   unhex(v["resp_prologue"].str));
        const auto& msgs = v["messages"].items;
        ASSERT_GE(msgs.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            Bytes wire;
            EXPECT_EQ(pass(i % 2 == 0 ? &ini : &res, i % 2 == 0 ? &res : &ini, unhex(msgs[i]["payload"].str), &wire), 0)
                << "message " << i;
            EXPECT_EQ(hex(wire), msgs[i]["ciphertext"].str) << "message " << i;
        }
        if (v.has("handshake_hash")) {  // one of the three files does not give it
            EXPECT_EQ(hex(ini.ss.h, 32), v["handshake_hash"].str);
            EXPECT_EQ(hex(res.ss.h, 32), v["handshake_hash"].str);
        }

        // Transport: the initiator sends with k1, the responder with k2, each
        // with its own nonce count and empty associated data.
        uint8_t k1[32], k2[32], r1[32], r2[32];
        noise_split(&ini.ss, k1, k2);
        noise_split(&res.ss, r1, r2);
        EXPECT_EQ(hex(k1, 32), hex(r1, 32));
        EXPECT_EQ(hex(k2, 32), hex(r2, 32));
        uint64_t n_init = 0, n_resp = 0;
        for (size_t i = 3; i < msgs.size(); ++i) {
            const bool from_initiator = i % 2 == 0;
            const Bytes pt = unhex(msgs[i]["payload"].str);
            Bytes ct(pt.size() + 16);
            noise_cipher_encrypt(from_initiator ? k1 : k2, from_initiator ? n_init++ : n_resp++, nullptr, 0, pt.data(),
                                 pt.size(), ct.data());
            EXPECT_EQ(hex(ct), msgs[i]["ciphertext"].str) << "transport message " << i;
        }
    }
}

const Bytes kIs = unhex("e61ef9919cde45dd5f82166404bd08e38bceb5dfdfded0a34c8df7ed542214d1");
const Bytes kIe = unhex("893e28b9dc6ca8d611ab664754b8ceb7bac5117349a4439a6b0569da977c464a");
const Bytes kRs = unhex("4a3acbfdb163dec651dfa3194dece676d437029c62a408b4c5ea9114246e4893");
const Bytes kRe = unhex("bbdb4cdbd309f1a1f2e1456967fe288cadd6f712d65dc7b7793d5e63da6b375b");

struct Outcome {
    int32_t failed_at = -1;  // message whose read failed, -1 for none
    Bytes h, k1, k2;
    std::vector<size_t> sizes;
};

// A whole handshake with empty payloads and fixed keys.
Outcome handshake(const Bytes& ini_prologue, const Bytes& res_prologue, const std::string& name = kName,
                  int tamper_msg = -1, int tamper_bit = 0) {
    noise_handshake_state ini, res;
    init_party(&ini, NoiseRole::initiator, kIs, kIe, ini_prologue, name);
    init_party(&res, NoiseRole::responder, kRs, kRe, res_prologue, name);
    Outcome o;
    for (int i = 0; i < 3; ++i) {
        Bytes wire;
        if (pass(i % 2 == 0 ? &ini : &res, i % 2 == 0 ? &res : &ini, {}, &wire, i == tamper_msg ? tamper_bit : -1) !=
            0) {
            o.failed_at = i;
            return o;
        }
        o.sizes.push_back(wire.size());
    }
    uint8_t k1[32], k2[32];
    noise_split(&ini.ss, k1, k2);
    o.h.assign(ini.ss.h, ini.ss.h + 32);
    o.k1.assign(k1, k1 + 32);
    o.k2.assign(k2, k2 + 32);
    return o;
}

const Bytes kPrologue{'p', 'h', 'i', '-', 'n', 'a', 't', 'i', 'v', 'e', '-', 'v', '1'};

TEST(Noise, EmptyPayloadMessageSizes) {
    const Outcome o = handshake(kPrologue, kPrologue);
    ASSERT_EQ(o.failed_at, -1);
    EXPECT_EQ(o.sizes, (std::vector<size_t>{32, 96, 64}));
}

// The prologue enters only the handshake hash: the same other prologue on
// both sides changes h and leaves the transport keys; the protocol name also
// seeds the chaining key and so changes both keys.
TEST(Noise, PrologueAndProtocolName) {
    const Outcome base = handshake(kPrologue, kPrologue);
    const Bytes other{'o', 't', 'h', 'e', 'r'};
    const Outcome prologue = handshake(other, other);
    ASSERT_EQ(prologue.failed_at, -1);
    EXPECT_NE(prologue.h, base.h);
    EXPECT_EQ(prologue.k1, base.k1);
    EXPECT_EQ(prologue.k2, base.k2);

    const Outcome renamed = handshake(kPrologue, kPrologue, "Noise_XX_25519_AESGCM_SHA257");
    ASSERT_EQ(renamed.failed_at, -1);
    EXPECT_NE(renamed.k1, base.k1);
    EXPECT_NE(renamed.k2, base.k2);

    // Parties that disagree on the prologue cannot complete: the first
    // encrypted field (the responder's static key) fails to decrypt.
    EXPECT_EQ(handshake(kPrologue, other).failed_at, 1);
}

// One flipped bit in an encrypted static key (message 2 bytes 32..79,
// message 3 bytes 0..47) or in a payload tag stops the handshake at that
// message.
TEST(Noise, TamperedMessagesAreRefused) {
    const struct {
        int msg, bit;
    } cases[] = {{1, 8 * 32}, {1, 8 * 79 + 7}, {1, 8 * 95}, {2, 0}, {2, 8 * 47}, {2, 8 * 63 + 3}};
    for (const auto& c : cases)
        EXPECT_EQ(handshake(kPrologue, kPrologue, kName, c.msg, c.bit).failed_at, c.msg) << c.msg << "/" << c.bit;
}

TEST(Noise, OutOfTurnMessagesAreRefused) {
    noise_handshake_state ini, res;
    init_party(&ini, NoiseRole::initiator, kIs, kIe, kPrologue);
    init_party(&res, NoiseRole::responder, kRs, kRe, kPrologue);
    uint8_t msg[128];
    size_t len = 0;
    EXPECT_EQ(noise_write_message(&res, nullptr, 0, msg, &len), -1);
    EXPECT_EQ(noise_read_message(&ini, msg, 32, msg, &len), -1);
    EXPECT_EQ(noise_read_message(&res, msg, 31, msg, &len), -1) << "short message 1";
}

// The run over a generator: fixed system bytes and jitter make it
// deterministic; both parties agree; a tampered message fails the run.
struct Seen {
    std::vector<std::string> events;
    int tamper_index = -1;
};

const noise_xx_display kRecorder = {
    nullptr,
    [](void* c, const uint8_t* is, const uint8_t* rs) {
        static_cast<Seen*>(c)->events.push_back("static " + hex(is, 32) + " " + hex(rs, 32));
    },
    [](void* c) { static_cast<Seen*>(c)->events.push_back("msg1"); },
    [](void* c, const uint8_t* ee) { static_cast<Seen*>(c)->events.push_back("ee " + hex(ee, 32)); },
    [](void* c, const uint8_t* s, const uint8_t* r) {
        static_cast<Seen*>(c)->events.push_back("keys " + hex(s, 32) + " " + hex(r, 32));
    },
    [](void* c, int index, uint8_t* msg, size_t) {
        if (static_cast<Seen*>(c)->tamper_index == index) msg[40] ^= 1;
    },
};

bool zero_random(uint8_t*, size_t) { return true; }

int32_t run(Seen& seen) {
    platform::set_os_random_hook(zero_random);
    phi_csprng g;
    EXPECT_EQ(phi_csprng_init(&g, 0x5eed, {}), 0);
    noise_xx_display d = kRecorder;
    d.ctx = &seen;
    const int32_t rc = noise_xx_run(&g, &d);
    platform::set_os_random_hook(nullptr);
    return rc;
}

TEST(Noise, InProcessRun) {
    Seen a, b;
    EXPECT_EQ(run(a), 0);
    EXPECT_EQ(run(b), 0);
    EXPECT_EQ(a.events, b.events) << "fixed inputs give the same run";
    ASSERT_EQ(a.events.size(), 4u);
    EXPECT_EQ(a.events[1], "msg1");

    // The reported keys are those of the state operations run by hand with
    // the same four private keys (ie, is, re, rs in drawing order).
    platform::set_os_random_hook(zero_random);
    phi_csprng g;
    ASSERT_EQ(phi_csprng_init(&g, 0x5eed, {}), 0);
    Bytes priv(128);
    phi_csprng_read(&g, priv.data(), priv.size());
    platform::set_os_random_hook(nullptr);
    const Bytes ie(priv.begin(), priv.begin() + 32), is(priv.begin() + 32, priv.begin() + 64);
    const Bytes re(priv.begin() + 64, priv.begin() + 96), rs(priv.begin() + 96, priv.end());
    noise_handshake_state ini, res;
    init_party(&ini, NoiseRole::initiator, is, ie, kPrologue);
    init_party(&res, NoiseRole::responder, rs, re, kPrologue);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(pass(i % 2 == 0 ? &ini : &res, i % 2 == 0 ? &res : &ini, {}), 0);
    uint8_t k1[32], k2[32];
    noise_split(&ini.ss, k1, k2);
    EXPECT_EQ(a.events[0], "static " + hex(ini.s.pub, 32) + " " + hex(res.s.pub, 32));
    EXPECT_EQ(a.events[3], "keys " + hex(k1, 32) + " " + hex(k2, 32));

    for (int index : {1, 2}) {
        Seen t;
        t.tamper_index = index;
        EXPECT_EQ(run(t), -1) << index;
        EXPECT_EQ(t.events.size(), index == 1 ? 2u : 3u) << "no transport keys after a failed read";
    }
}

}  // namespace
