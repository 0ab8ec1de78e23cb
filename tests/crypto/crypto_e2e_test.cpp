// Modules [E] and [F] through the real binary. Random hex is masked; every
// other byte, the verdicts and the file are compared exactly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

// Replaces the random values with fixed marks.
std::string mask(std::string s) {
    std::string row;
    for (int i = 0; i < 16; ++i) row += "%h{2} ";
    const std::pair<std::string, const char*> rules[] = {
        {"0x%h{16}", "0x<jitter>"},
        {"%h{64}", "<hex32>"},
        {"%h{32}...", "<hex16>..."},
        {"=%h{16}...", "=<hex8>..."},
        {"%h{32}", "<tag>"},
        {row, "<row>"},
        {"entropy  : %d.%d{3} bits", "entropy  : <e> bits"},
        {"values  : %d{1,2} / 64", "values  : <d> / 64"},
    };
    for (const auto& [pattern, mark] : rules) s = e2e::mask(s, pattern, mark);
    return s;
}

const std::string kExpandHeading = "  " + bold("HKDF-Expand output  (first 64 bytes):") + "\n";

std::string layer_head() {
    return box("|  [E] Crypto Layer  --  SHA-256 / HMAC / HKDF / PhiCSPRNG   |") +
           "  Jitter seed     : 0x<jitter>  (63 RDTSC inter-sample deltas XOR-folded)\n"
           "  IKM             : lattice[4096] \u00d7 8 B = 32768 B  (phi-resonance state)\n"
           "  HKDF-Extract    : HMAC-SHA256(salt=jitter_8B, IKM=lattice_32768B)\n"
           "  PRK (32 B)      : <hex32>\n\n" +
           kExpandHeading +
           "    [00-15]  <row>\n    [16-31]  <row>\n    [32-47]  <row>\n    [48-63]  <row>\n"
           "\n  Shannon entropy  : <e> bits/byte  (64-byte sample; true max = 8.000)\n"
           "  Distinct values  : <d> / 64  (expected ~56 for uniform 64B sample)\n\n" +
           "  " + bold("Security properties:") + "\n" +
           "    Source   :  quartz RDTSC thermal jitter + phi[4096] resonance state\n"
           "    Extract  :  HKDF-Extract (RFC 5869)  concentrates entropy into PRK\n"
           "    Expand   :  HKDF-Expand  (RFC 5869)  stretches PRK, hides state\n"
           "    Hash     :  SHA-256 (FIPS 180-4, self-contained, 64 rounds)\n"
           "    HMAC     :  RFC 2104 ipad/opad construction\n"
           "    Strength :  min(jitter_entropy, lattice_entropy) bits \u2014 PRK is 256 b\n"
           "    Output   :  computationally indistinguishable from uniform random\n\n"
           "  Write 4096 CSPRNG bytes to phi_random.bin? [y/N] ";
}

const std::string kWritten = "\n  " + green("[OK]") +
                             "  phi_random.bin  (4096 bytes written)\n"
                             "       Verify:   ent phi_random.bin\n"
                             "       Or:       dieharder -a -f phi_random.bin\n\n";

// The 64 displayed sample bytes.
std::string sample_of(const std::string& out) {
    std::string bytes;
    std::string row = "    [%d{2}-%d{2}]  ";
    for (int i = 0; i < 16; ++i) row += "%h{2} ";
    for (const std::string& m : matches(out, row + "\n"))
        for (size_t i = 0; i < 16; ++i) bytes += static_cast<char>(std::stoi(m.substr(13 + 3 * i, 2), nullptr, 16));
    return bytes;
}

// The printed entropy and distinct count are those of the printed sample.
void expect_statistics_of_sample(const std::string& out) {
    const std::string s = sample_of(out);
    ASSERT_EQ(s.size(), 64u);
    int count[256] = {};
    for (unsigned char c : s) ++count[c];
    double e = 0;
    int d = 0;
    for (int c : count)
        if (c) {
            const double p = c / 64.0;
            e += p * std::log(p) / -std::log(2.0);
            ++d;
        }
    char want[128];
    std::snprintf(want, sizeof want, "Shannon entropy  : %.3f bits/byte", e);
    EXPECT_NE(out.find(want), std::string::npos) << want;
    std::snprintf(want, sizeof want, "Distinct values  : %d / 64 ", d);
    EXPECT_NE(out.find(want), std::string::npos) << want;
}

TEST(CryptoLayer, AnsweredYesWritesExactly4096Bytes) {
    Sandbox box;
    std::FILE* f = std::fopen(box.path("phi_random.bin").c_str(), "wb");  // a longer file is replaced
    const std::string old(10000, 'x');
    std::fwrite(old.data(), 1, old.size(), f);
    std::fclose(f);
    const Result r = run(box, "yes\n", {"E"});
    EXPECT_EQ(mask(r.out), banner() + layer_head() + kWritten);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    expect_statistics_of_sample(r.out);
    const std::string file = box.read("phi_random.bin");
    EXPECT_EQ(file.size(), 4096u);
    EXPECT_NE(file.substr(0, 64), sample_of(r.out)) << "the file comes from a second instance";
}

TEST(CryptoLayer, AnythingButYSkips) {
    for (const char* answer : {"n\n", "\n", " y\n", "\xc3\xbf\n"}) {
        Sandbox box;
        const Result r = run(box, answer, {"e"});
        EXPECT_EQ(mask(r.out), banner() + layer_head() + "  Skipped.\n\n") << answer;
        EXPECT_FALSE(box.exists("phi_random.bin")) << answer;
    }
}

// An answer is one line, however long: the text past what the question
// reads is not the pause, the next menu key ([9]) and its "yes".
TEST(CryptoLayer, AnOverlongAnswerIsOneAnswer) {
    Sandbox box;
    box.recording_fake("docker");
    const std::string answer =
        "nope..."
        "abc"
        "9......"
        "yes...." +
        std::string(600, '.') + "y";
    const Result r = run(box, "E\n" + answer + "\n\nq\n");
    EXPECT_EQ(mask(r.out), banner() + menu() + prompt() + layer_head() + "  Skipped.\n\n" + menu_pause() + menu() +
                               prompt() + goodbye());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.calls().find("[run]"), std::string::npos) << "no container started: " << box.calls();
    EXPECT_FALSE(box.exists("phi_random.bin"));
}

std::string file_error(const std::string& what) {
    return banner() + layer_head() + "\n  " + red("[ERR]") + what + "\n\n";
}

TEST(CryptoLayer, FileErrorsAreReportedWithTheSystemsReason) {
    {
        Sandbox box;  // a directory of that name cannot be opened for writing
        ::mkdir(box.path("phi_random.bin").c_str(), 0755);
        const Result r = run(box, "y\n", {"E"});
        // The system's own words: Wine's for the Windows build.
        EXPECT_EQ(mask(r.out), file_error(std::string(" Could not open phi_random.bin for write: ") +
                                          (windows() ? "Directory name invalid" : "Is a directory")));
    }
    if (!windows()) {
        Sandbox box;  // a device that opens, but every write fails: no [OK]
        if (::mknod(box.path("phi_random.bin").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            GTEST_SKIP() << "cannot make the device node of /dev/full here";
        const Result r = run(box, "y\n", {"E"});
        EXPECT_EQ(mask(r.out), file_error(" Could not write phi_random.bin: No space left on device"));
    }
}

// Files of the user's named like a temporary file stay exactly as they were.
TEST(CryptoLayer, FilesBesideTheFileAreNotTouched) {
    Sandbox box;
    const std::string names[] = {"phi_random.bin.tmp", "phi_random.bin.XXXXXX", "phi_random.bin~"};
    for (const std::string& name : names) {
        std::FILE* f = std::fopen(box.path(name).c_str(), "wb");
        std::fputs(("mine: " + name).c_str(), f);
        std::fclose(f);
    }
    const Result r = run(box, "y\n", {"E"});
    EXPECT_EQ(mask(r.out), banner() + layer_head() + kWritten);
    for (const std::string& name : names) EXPECT_EQ(box.read(name), "mine: " + name);
    EXPECT_EQ(box.read("phi_random.bin").size(), 4096u);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(box.dir))
        entries += e.path().filename().string()[0] != '.';
    EXPECT_EQ(entries, 5) << "bin/, the file and the three of the user's: no temporary file left";
}

// A link named phi_random.bin (planted in a shared folder, say) is replaced
// by the new file: the file or device it names is never written.
TEST(CryptoLayer, ALinkInPlaceOfTheFileIsReplaced) {
    for (const char* target : {"victim.txt", "/dev/full", "missing/x"}) {
        Sandbox box;
        std::FILE* f = std::fopen(box.path("victim.txt").c_str(), "wb");
        std::fputs("precious", f);
        std::fclose(f);
        ASSERT_EQ(::symlink(target, box.path("phi_random.bin").c_str()), 0);
        const Result r = run(box, "y\n", {"E"});
        EXPECT_EQ(box.read("victim.txt"), "precious") << target;
        if (windows() && target == std::string("/dev/full")) {
            // Wine's server renames over no name whose target is a device:
            // the link stays, and the device is not written either.
            EXPECT_EQ(mask(r.out), file_error(" Could not write phi_random.bin: Access denied"));
            continue;
        }
        EXPECT_EQ(mask(r.out), banner() + layer_head() + kWritten) << target;
        struct stat st {};
        ASSERT_EQ(::lstat(box.path("phi_random.bin").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << target;
        EXPECT_EQ(st.st_size, 4096) << target;
    }
}

// A FIFO of that name that nobody reads: the usual error at once, no hang.
TEST(CryptoLayer, FifoWithoutReaderIsReportedAtOnce) {
    if (windows()) GTEST_SKIP() << "a Windows file system has no FIFOs";
    Sandbox box;
    ASSERT_EQ(::mkfifo(box.path("phi_random.bin").c_str(), 0644), 0);
    const Result r = run_wrapped(box, "y\n", {"/usr/bin/timeout", "20"}, {"E"});
    EXPECT_EQ(mask(r.out), file_error(" Could not open phi_random.bin for write: No such device or address"));
    EXPECT_EQ(r.status, 0);
}

// A full file system: the old file stays whole and nothing else is left.
// The test mounts a one-page tmpfs over the sandbox in a mount namespace of
// its own, with an old file taking that page.
TEST(CryptoLayer, FullFileSystemKeepsTheOldFile) {
    if (windows()) GTEST_SKIP() << "the mount namespace would not hold the Wine server, which opens the files";
    Sandbox box;
    const std::string script =
        "/bin/mount -t tmpfs -o size=4k none \"$PWD\" || exit 99\n"
        "cd \"$PWD\" && printf 'old bytes' > phi_random.bin || exit 98\n"
        "\"$@\"; status=$?\n"
        "/bin/ls -A >&2; /bin/cat phi_random.bin >&2\n"
        "exit $status\n";
    const Result r = run_wrapped(box, "y\n", {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh"}, {"E"});
    if (r.status == 99 || r.status == 127) GTEST_SKIP() << "cannot mount a tmpfs here: " << r.err;
    EXPECT_EQ(mask(r.out), file_error(" Could not write phi_random.bin: No space left on device"));
    EXPECT_EQ(r.err, "phi_random.bin\nold bytes");
    EXPECT_EQ(r.status, 0);
}

// A directory the user may not write: as a user other than root.
TEST(CryptoLayer, UnwritableDirectoryIsReported) {
    if (windows()) GTEST_SKIP() << "the Wine server runs as this user; another user cannot reach it";
    Sandbox box;
    std::vector<std::string> wrapper;
    if (::getuid() == 0) {
        ::chmod(box.dir.c_str(), 0755);  // root's, open to read but not to write
        wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    } else {
        ::chmod(box.dir.c_str(), 0555);
    }
    const Result r = wrapper.empty() ? run(box, "y\n", {"E"}) : run_wrapped(box, "y\n", wrapper, {"E"});
    ::chmod(box.dir.c_str(), 0755);
    if (r.status == 127 || r.status == 126) GTEST_SKIP() << "cannot run as another user here: " << r.err;
    EXPECT_EQ(mask(r.out), file_error(" Could not open phi_random.bin for write: Permission denied"));
    EXPECT_FALSE(box.exists("phi_random.bin"));
}

std::string full_stack() {
    const std::string x = green("[X]");
    return "\n" +
           cyan(
               "+================================================================+\n"
               "|  [F] Full Crypto Stack  --  AES-256-GCM + X25519 + Noise_XX  |\n"
               "+================================================================+\n") +
           "\n"
           "  Lattice CSPRNG seeded  (jitter=0x<jitter>, IKM=lattice[4096])\n\n" +
           "  " + bold("F1  AES-256-GCM (AES-NI + GHASH-CLMUL)") + "\n" +
           "    Key (16B)  : <hex16>...\n"
           "    Tag (16B)  : <tag>\n"
           "    Decrypt    : " +
           green("[OK]") + "  \"phi-native-kernel-v1: lattice-encrypted message\"\n\n" + "  " +
           bold("F2  X25519 (Curve25519 DH) + Ed25519-style keygen") + "\n" +
           "    Alice pub  : <hex16>...\n"
           "    Bob pub    : <hex16>...\n"
           "    Shared DH  : <hex16>...\n"
           "    DH match   : " +
           green("[OK \u2014 both derive same secret]") + "\n" +
           "    Ed25519 pk : <hex16>...\n"
           "    (keyed from lattice CSPRNG; sign/verify: PhiSign = SHA-256\u00d72 + X25519 scalar)\n\n" +
           "  " + bold("F3  Noise_XX handshake  (all keys from lattice CSPRNG)") + "\n\n" + "  " +
           bold("Noise_XX Handshake  (Noise_XX_25519_AESGCM_SHA256):") + "\n" +
           "    Initiator static pub  : <hex16>...\n"
           "    Responder static pub  : <hex16>...\n\n"
           "    MSG1 (\u2192e)             : Ie sent  [32 B]\n"
           "    MSG2 (\u2190e,ee,s,es)     : DH(re,Ie)=<hex8>...\n"
           "    Transport key (send)  : <hex16>...\n"
           "    Transport key (recv)  : <hex16>...\n"
           "\n    " +
           green("[OK]") + "  Noise_XX handshake complete \u2014 both parties share transport keys\n" +
           "    Derived from: lattice[4096] phi-resonance \u2192 HKDF-PRK \u2192 CSPRNG \u2192 X25519 ephemeral\n\n" +
           "  " + bold("Platform completeness:") + "\n" + "    Entropy     :  " + x +
           "  quartz RDTSC jitter (cx_jitter_harvest)\n" + "    Key deriv   :  " + x +
           "  HKDF-SHA256 keyed from phi[4096] lattice\n" + "    Symmetric   :  " + x +
           "  AES-256-GCM (AES-NI, 1 cycle/round)\n" + "    AEAD auth   :  " + x + "  GHASH-CLMUL tag (16-byte)\n" +
           "    Key exchange:  " + x + "  X25519 (Montgomery ladder, constant-time)\n" + "    Signing     :  " + x +
           "  Ed25519-style keygen (PhiSign hash)\n" + "    Protocol    :  " + x +
           "  Noise_XX (3-message mutual auth)\n" + "    Lattice role:  " + x +
           "  phi[4096] resonance state seeds ALL keys\n\n";
}

TEST(FullCryptoStack, AllThreeVerdictsOk) {
    Sandbox box;
    const Result a = run(box, "", {"F"});
    EXPECT_EQ(mask(a.out), banner() + full_stack());
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.err, "");
    // Fresh jitter and system bytes: a second run shows other keys.
    const Result b = run(box, "", {"F"});
    EXPECT_EQ(mask(b.out), mask(a.out));
    EXPECT_NE(b.out, a.out);
}

// From the menu, [F] returns to the pause and the menu as every module does.
TEST(FullCryptoStack, FromTheMenu) {
    Sandbox box;
    const Result r = run(box, "f\n\nq\n");
    EXPECT_EQ(mask(r.out), banner() + menu() + prompt() + full_stack() + menu_pause() + menu() + prompt() + goodbye());
}

}  // namespace
