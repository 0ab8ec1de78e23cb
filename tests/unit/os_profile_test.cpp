// The guest configuration derived from lattice slots: the edge cases of the
// derivation rules, and the three generated files against golden copies.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "lattice/lattice.h"
#include "substrate/guest_files.h"
#include "substrate/os_profile.h"
#include "tests/support/harness.h"
#include "tests/support/lattices.h"

using namespace substrate;
using lattice::Lattice;

namespace {

// Every numeric field in one line, for table comparisons.
std::string numbers(const os_profile& p) {
    // A 512-byte buffer holds the whole line, and snprintf cuts anything longer. The fields come
    // in a fixed order with single spaces, so the expected strings in DerivedValuesOfTheEdgeCases
    // must list them the same way. umask prints as four octal digits (0022, 0027), and mirror is
    // printed as a C string.
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "mirror=%s tz=%s nice=%d uid=%d nofile=%d umask=%04o hist=%d tmout=%d swap=%d pid_max=%d "
                  "dirty=%d conn=%d gran=%d aslr=%d rmem=%d wmem=%d",
                  p.mirror, p.timezone.c_str(), p.nice, p.uid, p.nofile, static_cast<unsigned>(p.umask), p.histsize,
                  p.tmout, p.swappiness, p.pid_max, p.dirty_ratio, p.somaxconn, p.sched_gran_ns, p.aslr, p.tcp_rmem,
                  p.tcp_wmem);
    return buf;
}

// The row is used as a plain index into apk_mirror_table; the tests here pass rows 0, 4 and 7.
std::string mirror(int row) { return apk_mirror_table[static_cast<size_t>(row)]; }
// Builds the leading "mirror=..." token, so each expected line can be the table entry plus the
// fixed text of the other fields.
std::string mirror_is(int row) { return std::string("mirror=") + mirror(row); }

Lattice standard() { return e2e::standard_lattice(); }
// As the cases use it, n is the slot count and v the value of every slot: filled(0, 0.7) is the
// empty lattice and filled(4096, 1.0) the full one.
Lattice filled(int n, double v) { return e2e::filled_lattice(n, v); }

}  // namespace

// Each case derives a profile and compares its packages and its numbers line. The clamping rules
// show as equal rows: -0.25 gives exactly the values of the zero lattice, and 1.0 gives the top of
// every range (nice 19, swap 100). The empty lattice lands in the middle (nice 0, swap 50)
// whatever its fill value. The standard lattice's hist=6062 is the value ShapeOfTheFiles expects
// doubled as HISTFILESIZE=12124.
TEST(OsProfile, DerivedValuesOfTheEdgeCases) {
    const struct {
        const char* name;
        Lattice lattice;
        const char* host;
        uint64_t seed;
        std::string packages;
        std::string values;
    } cases[] = {
        {"standard seeding", standard(), "phi4096-2aa611ae", 0xd5a7f1cf644721bd,
         "python3 curl htop bash vim jq git openssl bc ncurses file",
         mirror_is(4) +
             " tz=Etc/GMT-5 nice=4 uid=6561 nofile=39936 umask=0022 hist=6062 tmout=2339 swap=62 pid_max=2604032 "
             "dirty=27 conn=2048 gran=6218996 aslr=1 rmem=81920 wmem=81920"},
        {"start-up zero lattice", Lattice{}, "phi4096-00000000", 0xfc3ed6b03ab19179, " curl bash",
         mirror_is(0) +
             " tz=Etc/GMT+11 nice=-20 uid=1000 nofile=1024 umask=0002 hist=500 tmout=300 swap=0 pid_max=32768 "
             "dirty=5 conn=128 gran=100000 aslr=0 rmem=4096 wmem=4096"},
        {"empty lattice", filled(0, 0.7), "phi4096-00000000", 0xC0FFEE00DEAD1234, " curl bash",
         mirror_is(0) +
             " tz=Etc/GMT-2 nice=0 uid=5499 nofile=32768 umask=0022 hist=5000 tmout=1950 swap=50 pid_max=2113536 "
             "dirty=23 conn=1024 gran=5050000 aslr=1 rmem=65536 wmem=65536"},
        {"slots of 1 or more count as 0.999", filled(4096, 1.0), "", 0,
         "python3 curl htop bash vim jq git openssl bc ncurses file",
         mirror_is(7) + " tz=Etc/GMT-14 nice=19 uid=9990 nofile=64512 umask=0027 hist=9491 tmout=3596 swap=100 "
                        "pid_max=4189184 dirty=40 conn=8192 gran=9990100 aslr=2 rmem=126976 wmem=126976"},
        {"negative slots count as 0", filled(4096, -0.25), "", 0, " curl bash",
         mirror_is(0) +
             " tz=Etc/GMT+11 nice=-20 uid=1000 nofile=1024 umask=0002 hist=500 tmout=300 swap=0 pid_max=32768 "
             "dirty=5 conn=128 gran=100000 aslr=0 rmem=4096 wmem=4096"},
    };
    for (const auto& c : cases) {
        const os_profile p = derive_os_profile(c.lattice);
        // An empty host string or a zero seed marks a case whose hostname or seed is not checked;
        // the two filled 4096-slot cases use this.
        if (*c.host) {
            EXPECT_EQ(p.hostname, c.host) << c.name;
        }
        if (c.seed) {
            EXPECT_EQ(p.seed, c.seed) << c.name;
        }
        EXPECT_EQ(p.packages, c.packages) << c.name;
        EXPECT_EQ(numbers(p), c.values) << c.name;
    }
}

// N = 4: the host name folds slots 0-3, the mirror takes its fallback 0.0
// and every slot from 16 on the fallback 0.5.
// [C]'s hostname word: slots 0 .. min(N, 4) - 1 XOR-ed, the halves folded.
TEST(OsProfile, HostXorFoldsTheFirstFourSlots) {
    Lattice L = filled(4096, 0.0);
    L.slots[0] = 1.0;  // 0x3FF0000000000000
    L.slots[1] = 2.0;  // 0x4000000000000000
    L.slots[2] = 0.5;  // 0x3FE0000000000000
    // Slot 4 gets a distinct value, so a fold that read past four slots would change the 4 and
    // 4096 results.
    L.slots[4] = 3.0;  // beyond the four
    const struct {
        int n;
        uint32_t want;
    } cases[] = {{0, 0}, {1, 0x3FF00000}, {2, 0x7FF00000}, {4, 0x40100000}, {4096, 0x40100000}};
    for (const auto& c : cases) {
        L.n = c.n;
        EXPECT_EQ(lattice_host_xor(L), c.want) << c.n;
    }
    // The high half 0x12345678 XOR the low half 0x9ABCDEF0 gives 8 in every hex digit.
    L.slots[0] = std::bit_cast<double>(uint64_t{0x123456789ABCDEF0});
    L.n = 1;
    EXPECT_EQ(lattice_host_xor(L), 0x88888888u) << "low half XOR high half";
}

// The hostname matches the full standard lattice because only slots 0 to 3 feed it. Every numeric
// field and the mirror equal those of the empty lattice.
TEST(OsProfile, FourSlotsUseTheFallbacks) {
    Lattice L = standard();
    L.n = 4;
    const os_profile p = derive_os_profile(L);
    EXPECT_EQ(p.hostname, "phi4096-2aa611ae");
    EXPECT_EQ(numbers(p), numbers(derive_os_profile(filled(0, 0.0)))) << "the values of the empty lattice";
    EXPECT_EQ(p.mirror, mirror(0));
    EXPECT_EQ(p.packages, " curl bash");
}

TEST(OsProfile, PackagesNeedASlotStrictlyAboveOneHalf) {
    const struct {
        std::initializer_list<int> above;  // slots set to 0.75; all others 0.5
        const char* want;
    } cases[] = {
        {{}, " curl bash"},
        {{6}, "curl bash"},
        {{5}, "python3 curl bash"},
        {{8, 15}, "bash file curl"},
        {{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, "python3 curl htop bash vim jq git openssl bc ncurses file"},
    };
    // Slots left at exactly 0.5 must not add a package. The expected strings, including their
    // order and the leading space of the empty case, are compared exactly.
    for (const auto& c : cases) {
        Lattice L = filled(4096, 0.5);
        for (int i : c.above) L.slots[static_cast<size_t>(i)] = 0.75;
        EXPECT_EQ(build_package_list(L), c.want);
    }
}

// Slot 16 picks one of 26 bands of width 1/26, from Etc/GMT+11 up to Etc/GMT-14 (11 west, UTC, 14
// east). The cases sit 1e-9 either side of band edges. For example, 0.5 = 13/26 falls two bands
// past UTC at index 11, giving Etc/GMT-2 (UTC+2 in the Etc sign convention).
TEST(OsProfile, TimeZoneBands) {
    const struct {
        double x;
        const char* want;
    } cases[] = {
        {0.0, "Etc/GMT+11"},       {10.0 / 26 + 1e-9, "Etc/GMT+1"}, {11.0 / 26 + 1e-9, "UTC"},
        {12.0 / 26 - 1e-9, "UTC"}, {12.0 / 26 + 1e-9, "Etc/GMT-1"}, {0.5, "Etc/GMT-2"},
        {0.9999999, "Etc/GMT-14"},
    };
    for (const auto& c : cases) {
        Lattice L = filled(4096, 0.5);
        L.slots[16] = c.x;
        EXPECT_EQ(derive_os_profile(L).timezone, c.want) << c.x;
    }
}

TEST(GuestFiles, MatchTheirGoldenCopies) {
    const struct {
        const char* name;
        Lattice lattice;
    } cases[] = {{"standard", standard()}, {"zero", Lattice{}}, {"empty", filled(0, 0.0)}};
    for (const auto& c : cases) {
        const os_profile p = derive_os_profile(c.lattice);
        e2e::expect_unit_golden(std::string("guest_") + c.name + "_state.env", lattice_state_env(c.lattice, p).bytes);
        e2e::expect_unit_golden(std::string("guest_") + c.name + "_init.sh", lattice_init_sh(c.lattice, p).bytes);
        const std::string entropy = lattice_entropy_bin(c.lattice).bytes;
        // Only the size of the entropy file is checked: 8 bytes per slot of the lattice's n.
        EXPECT_EQ(entropy.size(), 8u * static_cast<size_t>(c.lattice.n)) << c.name;
    }
}

TEST(GuestFiles, ShapeOfTheFiles) {
    Lattice L = standard();
    L.slots[1] = -2.5;  // 0xC004000000000000
    const os_profile p = derive_os_profile(L);
    const std::string entropy = lattice_entropy_bin(L).bytes;
    // Slot 1 occupies bytes 8 to 15. -2.5 is 0xC004000000000000, so in little-endian order six
    // zero bytes come before 0x04 and 0xC0.
    EXPECT_EQ(entropy.substr(8, 8), std::string("\0\0\0\0\0\0\x04\xc0", 8)) << "little-endian binary64";

    const std::string env = lattice_state_env(L, p).bytes;
    size_t lines = 0;
    for (char c : env) lines += c == '\n';
    // 21 fixed lines plus one line per slot of the 4096.
    EXPECT_EQ(lines, 21u + 4096u);

    const std::string script = lattice_init_sh(L, p).bytes;
    EXPECT_EQ(script.find('\r'), std::string::npos);
    const std::string last = "exec su - quorvane -s /bin/bash 2>/dev/null || exec su - quorvane\n";
    // The substring starts one character before the exec line, so the test fails if the script
    // does not end with that line and its newline, or if the line before it does not end with a
    // newline.
    EXPECT_EQ(script.substr(script.size() - last.size() - 1), "\n" + last) << "no empty line at the end";
    size_t slot_files = 0;
    // at is advanced past each match, so the next find moves on. 256 redirections are expected,
    // although the lattice has 4096 slots.
    for (size_t at = 0; (at = script.find("> /lattice/slots/", at)) != std::string::npos; ++at) ++slot_files;
    EXPECT_EQ(slot_files, 256u);
    EXPECT_NE(script.find("export HISTFILESIZE=12124\n"), std::string::npos) << "twice HISTSIZE";
    EXPECT_NE(script.find("renice 4 $$"), std::string::npos) << "no sign in the renice command";
    // The banner shows nice with a sign (+4) in a fixed-width padded row, while the renice command
    // above takes the bare 4.
    EXPECT_NE(script.find("| slots: 4096   steps: 50     nice: +4                         |\n"), std::string::npos);
}
