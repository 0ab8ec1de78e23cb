// libFuzzer target: any bytes as what an engine's command answers. Byte 0
// picks the answer, the rest is the output:
//   0  docker inspect's state line: never "engine down"; absent exactly when
//      blank; spaces and line ends around it change nothing
//   1  docker info's refusal line: empty, or one line that names the
//      refusal, with no control character and no space around it
//   2  wsl --list --quiet (UTF-16LE or UTF-8): names that are not empty and
//      hold no CR or LF (UTF-8 ones are in the text, its CRs dropped), the
//      same again when written back out; the chosen distribution is one of
//      them and never docker-desktop
//   3  wslpath -u's answer: a prefix of the output's first line, at most
//      511 bytes, with no NUL and no line end at its end
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "substrate/docker.h"
#include "substrate/wsl.h"

using namespace substrate;

namespace {

bool has_control(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

std::string lower(std::string_view s) {
    std::string l(s);
    for (char& c : l)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return l;
}

void state_line(std::string_view out) {
    const ContainerState s = container_state_of(out);
    if (s == ContainerState::engine_down) std::abort();
    if ((s == ContainerState::absent) != (out.find_first_not_of(" \t\r\n") == std::string_view::npos)) std::abort();
    if (container_state_of(" \r\n" + std::string(out) + "\t\r\n") != s) std::abort();
}

void refusal(std::string_view out) {
    const std::string r = engine_refusal(out);
    if (r.empty()) return;
    if (r.size() > out.size() || has_control(r)) std::abort();
    if (r.front() == ' ' || r.back() == ' ') std::abort();
    const std::string l = lower(r);
    if (l.rfind("warning", 0) == 0) std::abort();
    if (l.find("permission denied while trying to connect") == std::string::npos &&
        (l.find("error during connect") == std::string::npos || l.find("access is denied") == std::string::npos))
        std::abort();
}

void listing(std::string_view raw) {
    const std::vector<std::string> names = wsl_listing_names(raw);
    const bool utf16 = raw.find('\0') != std::string_view::npos;
    std::string no_cr;  // CR is dropped wherever it is
    for (char c : raw)
        if (c != '\r') no_cr.push_back(c);
    std::string utf8_out = "\xEF\xBB\xBF";  // the names as UTF-8 lines, behind a byte-order mark
    std::u16string utf16_out = u"\uFEFF";
    for (const std::string& n : names) {
        if (n.empty() || n.find_first_of("\r\n") != std::string::npos || n.find('\0') != std::string::npos)
            std::abort();
        if (!utf16 && no_cr.find(n) == std::string::npos) std::abort();
        utf8_out += n + "\n";
        std::u16string units;
        platform::utf8_to_utf16(n, units);
        utf16_out += units + u"\r\n";
    }
    if (wsl_listing_names(utf8_out) != names) std::abort();
    if (utf16 && !names.empty()) {  // decoded text is valid UTF-8: it survives UTF-16 and back
        std::string bytes;
        for (char16_t u : utf16_out) {
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        }
        if (wsl_listing_names(bytes) != names) std::abort();
    }
    const WslChoice choice = choose_wsl_distribution(names);
    if (choice.name.empty()) {
        for (const std::string& n : names)
            if (lower(n).find("docker-desktop") == std::string::npos) std::abort();
        return;
    }
    bool listed = false;
    for (const std::string& n : names) listed = listed || n == choice.name;
    if (!listed || lower(choice.name).find("docker-desktop") != std::string::npos) std::abort();
    if ((std::string_view(choice.suffix) == " (Alpine)") != (lower(choice.name).find("alpine") != std::string::npos))
        std::abort();
}

void path_answer(std::string_view out) {
    const std::string p = wsl_path_answer(out);
    if (p.size() > 511 || out.substr(0, p.size()) != p) std::abort();
    if (p.find_first_of(std::string_view("\n\0", 2)) != std::string::npos) std::abort();
    if (!p.empty() && p.back() == '\r') std::abort();
    const std::string_view first = out.substr(0, out.find('\n'));
    if (first.size() < 511 && first.find('\0') == std::string_view::npos &&
        p != first.substr(0, first.find_last_not_of('\r') + 1))
        std::abort();  // a short first line comes whole, without its CRs at the end
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // An exact-size copy, so that the sanitizer sees any read past the end.
    const std::string out(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] & 3) {
    case 0:
        state_line(out);
        break;
    case 1:
        refusal(out);
        break;
    case 2:
        listing(out);
        break;
    default:
        path_answer(out);
        break;
    }
    return 0;
}
