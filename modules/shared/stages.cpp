#include "modules/shared/stages.h"

#include <string_view>

#include "modules/shared/screen.h"
#include "platform/platform.h"

// Where the stage programs sit relative to the installed executable's
// folder, as the install rules put them: KESTROVA_STAGE_DIR.
#include "generated/build_info.h"

namespace modules {

namespace {

// The installed stage folder, its ".." steps taken on the text of the
// executable's folder (which has its links resolved already).
int32_t installed_stage_directory(std::string* dir) {
    if (platform::executable_directory(dir) != 0) return -1;
    std::string_view rel = KESTROVA_STAGE_DIR;
    while (!rel.empty()) {
        const size_t slash = rel.find('/');
        const std::string_view part = rel.substr(0, slash);
        if (part == "..")
            *dir = platform::parent_directory(*dir);
        else if (!part.empty() && part != ".")
            *dir = platform::join_path(*dir, std::string(part).c_str());
        rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    }
    return 0;
}

}  // namespace

Stage find_stage(const char* name) {
    Stage s;
    if (platform::file_present(name)) {
        // A copy that another user owns or may rewrite (in a shared folder)
        // would run with this user's rights: it is passed over with its
        // reason, and the lookup goes on as if it were not there.
        std::string why;
        if (platform::check_program_owner(name, &why) == 0) {
            s.found = true;
            s.command = substrate::program(name, substrate::Where::current_directory);
            return s;
        }
        line(Style::bold_yellow, std::string("[warn] Not running ") + name + " from the current directory: " + why);
    }
    std::string dir;
    if (installed_stage_directory(&dir) == 0) {
        const std::string path = platform::join_path(dir, name);
        if (platform::file_present(path.c_str())) {
            s.found = true;
            s.command = substrate::program_at(path);
        }
    }
    return s;
}

}  // namespace modules
