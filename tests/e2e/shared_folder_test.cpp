// A shared folder (sticky and world-writable, as /tmp is) where a second
// user has planted links and files before the program runs there as root:
// no mount, write or program run goes where that user points it. The second
// user is made for each test and removed after it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// docker and mkdir record their arguments; mkdir then makes the folder.
void fakes(const Sandbox& box) {
    box.recording_fake("docker");
    box.recording_fake("mkdir", "/bin/mkdir \"$@\"");
}

// The sandbox as a shared folder: anyone may add a name, only its owner may
// remove or rename it.
void share(const Sandbox& box) { ASSERT_EQ(::chmod(box.dir.c_str(), 01777), 0); }

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

uid_t owner_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// The mode a new file gets: 0666 less the umask (the program inherits this
// process's).
mode_t default_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

// [9] mounts its folder and script into a privileged container: a link of
// another user's in their place is refused before anything is made or
// started. The user's own link, and one of the folder's owner (whom the
// folder obeys anyway), are used as before.
TEST(SharedFolder, KernelBuildRefusesAnotherUsersLink) {
    const OtherUser other;
    if (!other.skip.empty()) GTEST_SKIP() << other.skip;
    const struct {
        const char* name;
        const char* link;    // the planted name
        bool others_link;    // the link belongs to the other user
        bool others_folder;  // the folder belongs to the other user (and is not shared)
        bool refused;
    } cases[] = {
        {"another user's link as the output folder", "lattice_kbuild", true, false, true},
        {"another user's link as the script", "lattice_kbuild.sh", true, false, true},
        {"the user's own link as the output folder", "lattice_kbuild", false, false, false},
        {"the folder owner's link as the output folder", "lattice_kbuild", true, true, false},
    };
    for (const auto& c : cases) {
        Sandbox box;
        fakes(box);
        const std::string victim = box.path("victim");
        fs::create_directory(victim);
        std::ofstream(victim + "/lattice_kbuild.sh") << "precious";
        const std::string link = box.path(c.link);
        fs::create_symlink(std::string(c.link) == "lattice_kbuild" ? victim : victim + "/lattice_kbuild.sh", link);
        if (c.others_link) other.give(link);
        if (c.others_folder) {
            other.give(box.dir);
        } else {
            share(box);
        }
        const Result r = run(box, "y\n", {"9"});
        const std::string err =
            "  " +
            red("[ERR] Will not mount " + link + ": it is a link that belongs to another user (" + other.name + ")") +
            "\n\n";
        if (c.refused) {
            EXPECT_TRUE(r.out.size() > err.size() && r.out.compare(r.out.size() - err.size(), err.size(), err) == 0)
                << c.name << "\n"
                << r.out;
            EXPECT_EQ(box.calls(), "") << c.name << ": nothing made, nothing started";
            EXPECT_TRUE(fs::is_symlink(link)) << c.name;
            EXPECT_FALSE(box.exists(std::string(c.link) == "lattice_kbuild" ? "lattice_kbuild.sh" : "lattice_kbuild"))
                << c.name;
        } else {
            EXPECT_FALSE(has(r.out, "[ERR]")) << c.name << "\n" << r.out;
            EXPECT_TRUE(has(box.calls(), "[" + link + ":/output]")) << c.name << "\n" << box.calls();
            EXPECT_TRUE(has(r.out, green("Build container exited. Output in: " + link))) << c.name << "\n" << r.out;
        }
        EXPECT_EQ(box.read("victim/lattice_kbuild.sh"), "precious") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// A file that replaces another's never gets setuid, setgid or sticky bits,
// and keeps the old permission bits only when the old file was the user's
// own; otherwise it gets the default mode. [E] writes phi_random.bin, [8]
// the guest's boot script.
TEST(SharedFolder, ReplacedFileTakesNoModeFromAnotherUser) {
    const OtherUser other;
    if (!other.skip.empty()) GTEST_SKIP() << other.skip;
    const struct {
        const char* key;
        const char* answer;
        const char* file;
        bool others;  // the old file belongs to the other user; false: to root, the user
        mode_t old_mode, new_mode;
    } cases[] = {
        {"E", "y\n", "phi_random.bin", true, 04777, default_mode()},
        {"E", "y\n", "phi_random.bin", true, 0666, default_mode()},
        {"E", "y\n", "phi_random.bin", true, 0600, default_mode()},
        {"8", "", "lattice_init.sh", true, 0666, default_mode()},
        {"E", "y\n", "phi_random.bin", false, 0600, 0600},
        {"E", "y\n", "phi_random.bin", false, 0666, 0666},
        {"E", "y\n", "phi_random.bin", false, 06755, 0755},
        {"E", "y\n", "phi_random.bin", false, 01640, 0640},
    };
    for (const auto& c : cases) {
        Sandbox box;
        share(box);
        const std::string path = box.path(c.file);
        std::ofstream(path) << "planted";
        if (c.others) other.give(path);
        ASSERT_EQ(::chmod(path.c_str(), c.old_mode), 0);
        ASSERT_EQ(mode_of(path), c.old_mode) << "chmod keeps the bits as root";
        const Result r = run(box, c.answer, {c.key});
        EXPECT_EQ(r.status, 0);
        char old_mode[8];
        std::snprintf(old_mode, sizeof old_mode, "%04o", static_cast<unsigned>(c.old_mode));
        const std::string what =
            std::string(c.file) + (c.others ? " of the other user, " : " of the user's, ") + old_mode;
        EXPECT_NE(box.read(c.file), "planted") << what;
        EXPECT_EQ(mode_of(path), c.new_mode) << what << "\n" << r.out;
        EXPECT_EQ(owner_of(path), ::geteuid()) << what;
    }
}

namespace {

// An installed copy of the program with its stage programs in
// ../libexec/kestrova, as the install rules put them.
std::string install_copy(const Sandbox& box) {
    const std::string root = box.path("install");
    fs::create_directories(root + "/bin");
    fs::create_directories(root + "/libexec/kestrova");
    fs::copy_file(program_under_test(), root + "/bin/kestrova");
    for (const char* name : {"quillane.exe", "morrowen.exe"})
        fs::copy_file(built_program(name), root + "/libexec/kestrova/" + name);
    return root;
}

std::string warned(const std::string& name, const std::string& why) {
    return "  " + yellow("[warn] Not running " + name + " from the current directory: " + why) + "\n";
}

}  // namespace

// [6] and the Lattice Shell's install run the stage programs of the current
// directory first: not when another user owns one (root aside) or group or
// others can write it. One warning line names it, and the installed copy is
// run instead.
TEST(SharedFolder, StageProgramsOfAnotherUserAreNotRun) {
    const OtherUser other;
    if (!other.skip.empty()) GTEST_SKIP() << other.skip;
    const std::string why_owner = "it belongs to another user (" + other.name + ")";
    const std::string why_mode = "group or others can write it";
    const struct {
        const char* name;
        bool others_file;  // the stage programs belong to the other user
        mode_t mode;
        bool run_as_other;  // the program runs as the other user; else as root
        std::string why;    // empty: the local copies are run
    } cases[] = {
        {"another user's, run as root", true, 0755, false, why_owner},
        {"root's, group-writable", false, 0775, false, why_mode},
        {"root's, writable by others", false, 0757, false, why_mode},
        {"root's own", false, 0755, false, ""},
        {"root's, run by the other user", false, 0755, true, ""},
        {"the other user's own", true, 0755, true, ""},
        {"the other user's own, writable by others", true, 0757, true, why_mode},
    };
    for (const auto& c : cases) {
        for (const char* key : {"6", "7"}) {
            Sandbox box;
            share(box);
            const std::string program = install_copy(box) + "/bin/kestrova";
            for (const char* name : {"quillane.exe", "morrowen.exe"}) {
                box.script(name, "echo local " + std::string(name));
                if (c.others_file) other.give(box.path(name));
                ASSERT_EQ(::chmod(box.path(name).c_str(), c.mode), 0);
            }
            const std::vector<std::string> wrapper = c.run_as_other ? other.as_user() : std::vector<std::string>{};
            const bool shell = std::string(key) == "7";
            const Result r = run_program(box, shell ? "install\nexit\n" : "\n\n\n", program, wrapper, {key});
            const std::string what = std::string(c.name) + ", [" + key + "]";
            const std::string warnings =
                c.why.empty() ? "" : warned("quillane.exe", c.why) + warned("morrowen.exe", c.why);
            const std::string found =
                "  quillane.exe : " + green("found") + "\n  morrowen.exe   : " + green("found") + "\n";
            EXPECT_TRUE(has(r.out, (shell ? cyan("  ---- Alpine Install (inline) ----\n") : "\n\n") + warnings + found))
                << what << "\n"
                << r.out;
            EXPECT_EQ(has(r.out, "    local quillane.exe\n"), c.why.empty()) << what << "\n" << r.out;
            EXPECT_EQ(has(r.out, "    local morrowen.exe\n"), c.why.empty()) << what << "\n" << r.out;
            EXPECT_EQ(has(r.out, "    quillane: phi-Weyl fill of 4096 slots (CPU)\n"), !c.why.empty()) << what;
            if (!shell) {
                const std::string stage2 =
                    c.why.empty() ? "./morrowen.exe" : box.path("install/libexec/kestrova/morrowen.exe");
                EXPECT_TRUE(has(r.out, dim(stage2 + " --N 8192 --steps 1024  2>&1\n"))) << what << "\n" << r.out;
            }
            EXPECT_TRUE(has(r.out, "[OK] In-memory lattice seeded: 4096 slots, 50 resonance steps.\n")) << what;
        }
    }
}

// [9] makes its folder through the command processor with mkdir's errors
// discarded: a folder that takes no new entry gives the reason, and the root
// folder is joined with one slash.
TEST(SharedFolder, KernelBuildSaysWhyTheFolderCannotBeMade) {
    const OtherUser other;
    if (!other.skip.empty()) GTEST_SKIP() << other.skip;
    Sandbox box;
    fakes(box);
    share(box);  // the fakes write calls.log there as the other user
    const std::string closed = box.path("closed");
    fs::create_directory(closed);
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    for (const std::string& where : {std::string("/"), closed}) {
        std::vector<std::string> wrapper = other.as_user();
        for (const char* w : {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh"}) wrapper.push_back(w);
        wrapper.push_back(where);
        const Result r = run_wrapped(box, "y\n", wrapper, {"9"});
        const std::string folder = where == "/" ? "/lattice_kbuild" : closed + "/lattice_kbuild";
        EXPECT_TRUE(has(r.out, red("[ERR]") + " Could not make " + folder + ": Permission denied\n\n")) << where << "\n"
                                                                                                        << r.out;
        EXPECT_FALSE(has(box.calls(), "docker")) << where << "\n" << box.calls();
        EXPECT_FALSE(fs::exists(folder)) << where;
        EXPECT_EQ(r.status, 0) << where;
    }
}
