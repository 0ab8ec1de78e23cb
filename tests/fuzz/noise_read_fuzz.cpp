// libFuzzer target: noise_read_message with any message in any state of the
// XX handshake: a responder waiting for message 1, an initiator waiting for
// message 2, a responder waiting for message 3, a finished initiator, and a
// party whose turn it is to write. Byte 0 picks the state (low two bits)
// and whether the rest is the message itself or is XOR-ed into the genuine
// message of that state (bit 2), so the fuzzer can reach near-valid ones.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/noise.h"

using namespace crypto;

namespace {

noise_keypair keypair(uint8_t fill) {
    uint8_t priv[32];
    std::memset(priv, fill, sizeof priv);
    noise_keypair kp;
    noise_keypair_from_private(&kp, priv);
    return kp;
}

void init(noise_handshake_state* hs, NoiseRole role, uint8_t s, uint8_t e) {
    const noise_keypair ks = keypair(s), ke = keypair(e);
    noise_handshake_init(hs, role, &ks, &ke, kNoiseProtocolName, sizeof kNoiseProtocolName - 1, kNoisePrologue,
                         sizeof kNoisePrologue - 1);
}

// The party under test, brought to `state`, and the genuine next message.
void prepare(int state, noise_handshake_state* reader, std::vector<uint8_t>& genuine) {
    noise_handshake_state ini, res;
    init(&ini, NoiseRole::initiator, 1, 2);
    init(&res, NoiseRole::responder, 3, 4);
    uint8_t msg[256], payload[256];
    size_t len = 0, plen = 0;
    std::vector<uint8_t> m1, m2, m3;
    if (noise_write_message(&ini, nullptr, 0, msg, &len) != 0) std::abort();
    m1.assign(msg, msg + len);
    if (noise_read_message(&res, m1.data(), m1.size(), payload, &plen) != 0) std::abort();
    if (noise_write_message(&res, nullptr, 0, msg, &len) != 0) std::abort();
    m2.assign(msg, msg + len);
    noise_handshake_state ini_after1 = ini;
    if (noise_read_message(&ini, m2.data(), m2.size(), payload, &plen) != 0) std::abort();
    noise_handshake_state res_after2 = res;
    if (noise_write_message(&ini, nullptr, 0, msg, &len) != 0) std::abort();
    m3.assign(msg, msg + len);
    switch (state) {
    case 0:  // responder waiting for message 1
        init(reader, NoiseRole::responder, 3, 4);
        genuine = m1;
        break;
    case 1:  // initiator waiting for message 2
        *reader = ini_after1;
        genuine = m2;
        break;
    case 2:  // responder waiting for message 3
        *reader = res_after2;
        genuine = m3;
        break;
    default:  // the initiator after its last message: nothing more to read
        *reader = ini;
        genuine = m3;
        break;
    }
}

}  // namespace

struct Prepared {
    noise_handshake_state reader[4];
    std::vector<uint8_t> genuine[4];
    noise_handshake_state writer;
};

const Prepared& prepared() {
    static const Prepared p = [] {
        Prepared q;
        for (int state = 0; state < 4; ++state) prepare(state, &q.reader[state], q.genuine[state]);
        init(&q.writer, NoiseRole::initiator, 1, 2);
        return q;
    }();
    return p;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int state = data[0] & 3;
    const bool xor_into_genuine = data[0] & 4;
    noise_handshake_state hs = prepared().reader[state];
    std::vector<uint8_t> msg = prepared().genuine[state];
    if (xor_into_genuine) {
        for (size_t i = 1; i < size; ++i) msg[(i - 1) % msg.size()] ^= data[i];
    } else {
        msg.assign(data + 1, data + size);  // exact size: reads past the end are seen
    }
    std::vector<uint8_t> payload(msg.size() + 1);
    size_t plen = 0;
    const int32_t rc = noise_read_message(&hs, msg.data(), msg.size(), payload.data(), &plen);
    if (rc != 0 && rc != -1) std::abort();
    if (rc == 0 && plen > msg.size()) std::abort();
    if (state == 3 && rc == 0) std::abort();  // out of turn is never accepted
    // A party whose turn it is to write reads nothing either.
    noise_handshake_state writer = prepared().writer;
    if (noise_read_message(&writer, msg.data(), msg.size(), payload.data(), &plen) != -1) std::abort();
    return 0;
}
