// libFuzzer target: any bytes as a frame must decode without reading or
// writing outside the buffers; any bytes as a source are classified within
// range and must round-trip under every strategy.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/wuwei.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exact-size copies so that the sanitizer sees any read past the end.
    std::vector<uint8_t> frame(data, data + size);
    std::vector<uint8_t> out(4096);
    const size_t n = codec::ww_decompress(frame.data(), frame.size(), out.data(), out.size());
    if (n > out.size()) std::abort();

    if (size == 0 || size > 4096) return 0;
    // The classifier reads the bytes a user signs or packs: its figures stay
    // in range and its choice is a strategy.
    const codec::ww_stats st = codec::ww_classify(data, size, static_cast<float>(data[0]) / 255.0f);
    if (st.strategy > 4 || !(st.h >= 0.0f && st.h <= 8.001f) || !(st.corr >= 0.0f && st.corr <= 1.0f) ||
        !(st.rep >= 0.0f && st.rep <= 1.0f))
        std::abort();
    std::vector<uint8_t> packed(4 * size + 64);
    for (uint8_t s = 0; s <= 4; ++s) {
        const size_t f = codec::ww_compress(frame.data(), size, packed.data(), packed.size(), s);
        if (f == 0) std::abort();
        std::vector<uint8_t> exact(packed.begin(), packed.begin() + static_cast<long>(f));
        if (codec::ww_decompress(exact.data(), f, out.data(), out.size()) != size) std::abort();
        if (std::memcmp(out.data(), data, size) != 0) std::abort();
    }
    return 0;
}
