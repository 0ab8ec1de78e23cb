// The current directory as the platform layer reports it: the folder, or
// the system's reason when there is none to be had.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Changes into a folder for the test and back to the starting one after it.
class InFolder : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        base_ = fs::temp_directory_path() / ("kestrova_cwd_" + std::to_string(::getpid()));
        fs::create_directories(base_);
    }
    void TearDown() override {
        fs::current_path(home_);
        // rm walks a tree deeper than a path may be long.
        EXPECT_EQ(std::system(("rm -rf '" + base_.string() + "'").c_str()), 0);
    }
    fs::path home_, base_;
};

}  // namespace

TEST_F(InFolder, TheFolderWhateverItsLength) {
    fs::current_path(base_);
    // Past PATH_MAX (4096 bytes): the folder is entered one step at a time.
    const std::string step(200, 'd');
    fs::path deep = base_;
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(::mkdir(step.c_str(), 0755), 0);
        ASSERT_EQ(::chdir(step.c_str()), 0);
        deep /= step;
    }
    ASSERT_GT(deep.string().size(), 4096u);
    for (const fs::path& where : {deep, base_}) {  // (a path that long cannot be entered in one chdir)
        if (where == base_) {
            ASSERT_EQ(::chdir(base_.c_str()), 0);
        }
        std::string dir = "old", reason;
        ASSERT_EQ(platform::working_directory(&dir, &reason), 0) << reason;
        EXPECT_EQ(dir, where.string());
    }
}

TEST_F(InFolder, ADeletedFolderGivesTheSystemsReason) {
    const fs::path gone = base_ / "gone";
    fs::create_directory(gone);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    std::string dir, reason;
    const int32_t rc = platform::working_directory(&dir, &reason);
    fs::current_path(home_);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(reason, "No such file or directory");
}

// The program's own folder, found through its links: the folder above is
// where an install keeps the stage programs.
TEST(ExecutableDirectory, IsTheFolderOfThisProgram) {
    std::string dir;
    ASSERT_EQ(platform::executable_directory(&dir), 0);
    EXPECT_EQ(dir, fs::canonical("/proc/self/exe").parent_path().string());
    const struct {
        const char* dir;
        const char* parent;
    } cases[] = {{"/usr/bin", "/usr"}, {"/opt/k 1/bin", "/opt/k 1"}, {"/bin", "/"}, {"/", "/"}};
    for (const auto& c : cases) EXPECT_EQ(platform::parent_directory(c.dir), c.parent) << c.dir;
    EXPECT_EQ(platform::program_path("/usr/libexec/kestrova/morrowen.exe"), "/usr/libexec/kestrova/morrowen.exe");
    EXPECT_EQ(platform::program_path("/opt/it's here/morrowen.exe"), "'/opt/it'\\''s here/morrowen.exe'");
}

// A name joined to a folder with one slash, the root folder included.
TEST(JoinPath, OneSlash) {
    EXPECT_EQ(platform::join_path("/", "lattice_kbuild"), "/lattice_kbuild");
    EXPECT_EQ(platform::join_path("/tmp", "lattice_init.sh"), "/tmp/lattice_init.sh");
    EXPECT_EQ(platform::join_path("/opt/k 1", "x"), "/opt/k 1/x");
}
