// libFuzzer target: any key, IV, tag, associated data and ciphertext. A
// rejected input leaves the plaintext output all zero; both paths (AES-NI
// and portable, where the processor has AES-NI) give the same verdict and
// bytes; every path encrypts alike and decrypts what it encrypted.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/aes_gcm.h"

using namespace crypto;

namespace {

struct Outcome {
    int32_t rc;
    std::vector<uint8_t> pt;
};

Outcome decrypt_on(AesPath path, const aes256_key_schedule& ks, const uint8_t* iv, const std::vector<uint8_t>& ct,
                   const std::vector<uint8_t>& aad, const uint8_t* tag) {
    aes_gcm_use_path(path);
    Outcome o{0, std::vector<uint8_t>(ct.size(), 0xA5)};
    o.rc = aes256_gcm_decrypt(&ks, iv, ct.data(), ct.size(), aad.data(), aad.size(), tag, o.pt.data());
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // key 32 | iv 12 | tag 16 | aad length 1 | aad | ciphertext
    if (size < 61) return 0;
    const uint8_t* key = data;
    const uint8_t* iv = data + 32;
    const uint8_t* tag = data + 44;
    const size_t aad_len = std::min<size_t>(data[60], size - 61);
    // Exact-size copies so that the sanitizer sees any read past the end.
    const std::vector<uint8_t> aad(data + 61, data + 61 + aad_len);
    const std::vector<uint8_t> ct(data + 61 + aad_len, data + size);
    aes256_key_schedule ks;
    aes256_expand_key(key, &ks);

    const Outcome portable = decrypt_on(AesPath::portable, ks, iv, ct, aad, tag);
    if (portable.rc != 0 && portable.rc != -1) std::abort();
    if (portable.rc == -1)
        for (uint8_t b : portable.pt)
            if (b != 0) std::abort();  // a rejected message leaves nothing behind
    for (AesPath fast : {AesPath::aes_ni, AesPath::wide}) {
        if (aes_gcm_use_path(fast) != fast) continue;
        const Outcome o = decrypt_on(fast, ks, iv, ct, aad, tag);
        if (o.rc != portable.rc || o.pt != portable.pt) std::abort();
    }

    // The ciphertext bytes as a plaintext: every path seals them to the same
    // bytes and tag, and opens what it sealed.
    std::vector<uint8_t> first_sealed;
    uint8_t first_tag[16];
    for (AesPath path : {AesPath::portable, AesPath::aes_ni, AesPath::wide}) {
        if (aes_gcm_use_path(path) != path) continue;
        std::vector<uint8_t> sealed(ct.size()), opened(ct.size());
        uint8_t good_tag[16];
        aes256_gcm_encrypt(&ks, iv, ct.data(), ct.size(), aad.data(), aad.size(), sealed.data(), good_tag);
        if (aes256_gcm_decrypt(&ks, iv, sealed.data(), sealed.size(), aad.data(), aad.size(), good_tag,
                               opened.data()) != 0)
            std::abort();
        if (opened != ct) std::abort();
        if (path == AesPath::portable) {
            first_sealed = sealed;
            std::memcpy(first_tag, good_tag, 16);
        } else if (sealed != first_sealed || std::memcmp(good_tag, first_tag, 16) != 0) {
            std::abort();
        }
    }
    return 0;
}
