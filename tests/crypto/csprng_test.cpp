// The jitter fold and PhiCSPRNG, driven through the platform's test hooks
// so that the time-stamp readings and the system random bytes are fixed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypto/csprng.h"
#include "crypto/sha256.h"
#include "hardware/cpu.h"
#include "lattice/lattice.h"
#include "platform/platform.h"
#include "tests/support/vectors.h"

using namespace crypto;
using ctest::Bytes;
using ctest::hex;

namespace {

// Each call to fake_tsc returns g_tick and then advances it by g_tick_step. A step of 0 gives one
// reading repeated, and a step of 1000 gives 0, 1000, 2000 and so on. The jitter test sets both
// values before each case.
uint64_t g_tick;
uint64_t g_tick_step;
uint64_t fake_tsc() {
    const uint64_t t = g_tick;
    g_tick += g_tick_step;
    return t;
}

// fake_random repeats the 32 bytes of g_system_bytes cyclically, so byte 32 of a request equals
// byte 0. It fills the buffer before returning g_system_ok, so the buffer is written even when the
// source reports failure.
Bytes g_system_bytes(32, 0);
bool g_system_ok = true;
bool fake_random(uint8_t* buf, size_t n) {
    for (size_t i = 0; i < n; ++i) buf[i] = g_system_bytes[i % g_system_bytes.size()];
    return g_system_ok;
}

class Csprng : public ::testing::Test {
protected:
    // L and the fake source are shared statics that tests edit (slot count, slots,
    // g_system_bytes[31]), so each test starts from a reset state. Only the jitter test installs
    // the TSC hook; TearDown clears both hooks.
    void SetUp() override {
        L = lattice::Lattice{};
        g_system_bytes.assign(32, 0);
        g_system_ok = true;
        platform::set_os_random_hook(fake_random);
    }
    void TearDown() override {
        platform::set_os_random_hook(nullptr);
        hardware::set_tsc_hook(nullptr);
    }
    // L is static so the static helper stream can read it. stream therefore sees whatever the
    // running test has done to L.
    static inline lattice::Lattice L{};
    // stream builds a fresh generator from the jitter, the current fake system bytes and the
    // current L, then reads n bytes in one call. It uses EXPECT because gtest's ASSERT macros only
    // work in functions returning void.
    static Bytes stream(uint64_t jitter, size_t n) {
        phi_csprng g;
        EXPECT_EQ(phi_csprng_init(&g, jitter, lattice::lattice_image(L)), 0);
        Bytes out(n);
        EXPECT_EQ(phi_csprng_read(&g, out.data(), n), 0);
        return out;
    }
};

TEST_F(Csprng, JitterFoldOfKnownReadings) {
    const struct {
        const char* name;
        uint64_t start, step, want;
    } cases[] = {
        {"64 equal readings give the reading", 0x123456789abcdef0, 0, 0x123456789abcdef0},
        {"readings 0, 1, 2, ...", 0, 1, 0x0204081020408102},
        {"readings 0, 1000, 2000, ...", 0, 1000, 0xdfbf7efdfbf74fd7},
    };
    // The tick and step are reloaded for every case, so each case's readings start from its own
    // start value rather than where the previous case stopped.
    for (const auto& c : cases) {
        g_tick = c.start;
        g_tick_step = c.step;
        hardware::set_tsc_hook(fake_tsc);
        EXPECT_EQ(cx_jitter_harvest(), c.want) << c.name;
    }
}

// The first two blocks of a stream from fixed inputs: jitter, system bytes
// ff 01 02 ... 1f and slot i = i / 4096. The expected bytes come from
// csprng_expected.py beside this file, which follows the generator's
// definition with Python's own HMAC-SHA-256.
TEST_F(Csprng, FirstBlocksOfKnownInputs) {
    L.n = lattice::kMaxSlots;
    for (int i = 0; i < lattice::kMaxSlots; ++i) L.slots[static_cast<size_t>(i)] = i / 4096.0;
    for (int i = 0; i < 32; ++i) g_system_bytes[i] = static_cast<uint8_t>(i == 0 ? 0xff : i);
    EXPECT_EQ(hex(stream(0x0102030405060708, 64)),
              "d5cf8585783d0315be352931042f5f22a2e819e83fa1bb3bad3aee93e721a2da"
              "5bd9d303575a2990ce1c3cd30ff3220755d3192a59f39e1cdf22920bc12adbd1");
}

TEST_F(Csprng, SaltByteOrderWithZeroSystemBytes) {
    L.n = 0;
    phi_csprng g;
    // With the slot count at 0 and all-zero system bytes, the expected salt is the jitter's eight
    // bytes, most significant first, then zeros. A little-endian layout would put 08 first and
    // fail.
    ASSERT_EQ(phi_csprng_init(&g, 0x0102030405060708, lattice::lattice_image(L)), 0);
    const uint8_t salt[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t want[32];
    hmac_sha256(salt, "", 0, want);  // N = 0: the IKM is empty
    EXPECT_EQ(hex(g.prk, 32), hex(want, 32));
}

TEST_F(Csprng, StreamIsHkdfExpandUnderItsInfoString) {
    lattice::lattice_seed_standard(L);
    phi_csprng g;
    ASSERT_EQ(phi_csprng_init(&g, 42, lattice::lattice_image(L)), 0);
    const std::string info = "phi-native-csprng-v1";
    uint8_t t1[32], t2[32];
    // The info string is 20 bytes, and the counter byte makes 21. The second block hashes 32 + 20
    // + 1 = 53 bytes, because each block is prefixed with the previous one.
    const std::string in1 = info + '\x01';
    hmac_sha256(g.prk, in1.data(), in1.size(), t1);  // 21 bytes
    std::string in2(reinterpret_cast<char*>(t1), 32);
    in2 += info + '\x02';
    hmac_sha256(g.prk, in2.data(), in2.size(), t2);  // 53 bytes
    uint8_t out[64];
    ASSERT_EQ(phi_csprng_read(&g, out, 64), 0);
    EXPECT_EQ(hex(out, 32), hex(t1, 32));
    EXPECT_EQ(hex(out + 32, 32), hex(t2, 32));
}

// The first read of 32 bytes ends exactly on a block edge, and the second takes 12 bytes of block
// two. Equality with the one-shot 44 bytes shows a read continues the stream rather than
// restarting it.
TEST_F(Csprng, ReadsContinueOneStream) {
    lattice::lattice_seed_standard(L);
    const Bytes whole = stream(7, 44);
    phi_csprng g;
    ASSERT_EQ(phi_csprng_init(&g, 7, lattice::lattice_image(L)), 0);
    Bytes parts(44);
    phi_csprng_read(&g, parts.data(), 32);
    phi_csprng_read(&g, parts.data() + 32, 12);
    EXPECT_EQ(parts, whole);
}

TEST_F(Csprng, EveryInputChangesTheStream) {
    lattice::lattice_seed_standard(L);
    const Bytes base = stream(7, 32);
    EXPECT_EQ(stream(7, 32), base) << "fixed inputs reproduce the stream";
    EXPECT_NE(stream(8, 32), base) << "jitter";
    g_system_bytes[31] = 1;
    EXPECT_NE(stream(7, 32), base) << "system bytes";
    g_system_bytes[31] = 0;
    L.slots[4095] = 0.5;
    EXPECT_NE(stream(7, 32), base) << "last slot";
    // The slot edit above is left in place. The shortened count is first checked for a
    // reproducible stream before it is compared with base.
    L.n = 4095;
    EXPECT_EQ(stream(7, 32), stream(7, 32));
    EXPECT_NE(stream(7, 32), base) << "slot count";
}

// A failed system source is reported, and the instance gives no key.
TEST_F(Csprng, FailedSystemSourceLeavesTheInstanceUnkeyed) {
    g_system_ok = false;
    phi_csprng g;
    EXPECT_EQ(phi_csprng_init(&g, 0x1234, lattice::lattice_image(L)), -1);
    uint8_t out[32];
    // The buffer is filled with 0xaa first, so the all-zero check proves the failing read
    // overwrote it.
    std::memset(out, 0xaa, sizeof out);
    EXPECT_EQ(phi_csprng_read(&g, out, sizeof out), -1);
    EXPECT_EQ(hex(out, 32), std::string(64, '0'));
}

TEST_F(Csprng, StopsAfter255Blocks) {
    phi_csprng g;
    ASSERT_EQ(phi_csprng_init(&g, 1, lattice::lattice_image(L)), 0);
    // 8160 = 255 × 32: 255 full blocks are the most a one-byte block counter allows. One more byte
    // is refused and zeroed.
    Bytes out(8160);
    EXPECT_EQ(phi_csprng_read(&g, out.data(), out.size()), 0);
    uint8_t more = 0xaa;
    EXPECT_EQ(phi_csprng_read(&g, &more, 1), -1);
    EXPECT_EQ(more, 0);
}

}  // namespace
