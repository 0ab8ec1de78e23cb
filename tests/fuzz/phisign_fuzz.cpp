// libFuzzer target: arbitrary point encodings, signatures and public keys
// must be handled safely; a signature made with any seed must verify.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/edwards25519.h"
#include "crypto/phisign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 32) return 0;
    crypto::ge_point p;
    if (crypto::ge_decode(&p, data) == 0) {
        uint8_t enc[32];
        crypto::ge_encode(enc, &p);
        crypto::ge_point again;
        if (crypto::ge_decode(&again, enc) != 0) std::abort();  // an encoded point always decodes
    }
    if (size < 96) return 0;
    // Bytes 0-63 a signature, 64-95 a public key, the rest the message.
    const std::vector<uint8_t> msg(data + 96, data + size);
    const int32_t verdict = crypto::phisign_verify(data, data + 64, msg.data(), msg.size());
    if (verdict != 0 && verdict != -1) std::abort();

    crypto::phisign_keypair kp{};
    std::memcpy(kp.bytes, data + 64, 32);
    crypto::phisign_keygen(&kp);
    uint8_t sig[64];
    crypto::phisign_sign(sig, &kp, msg.data(), msg.size());
    if (crypto::phisign_verify(sig, kp.bytes + 32, msg.data(), msg.size()) != 0) std::abort();
    return 0;
}
