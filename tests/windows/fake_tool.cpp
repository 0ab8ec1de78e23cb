// A stand-in for an outside program (docker, wsl, a stage program) in the
// Windows e2e runs: a real Windows executable, so its arguments are the ones
// the C runtime splits from the command line cmd.exe hands over.
//
// Copied as <name>.exe into a test folder, it appends "<name> [arg] [arg]..."
// (UTF-8) as one line to calls.log in the test folder (the parent of bin\ when
// it sits in bin\, else its own folder), then, when <name>.sh lies beside it,
// runs that script with the host's /bin/sh under Wine, passing the same
// arguments, and exits with the script's status.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// One argument quoted for the C runtime's splitter (and Wine's, which hands
// the arguments to a host program).
std::wstring quoted(const std::wstring& arg) {
    std::wstring q = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    q.append(2 * backslashes, L'\\');
    return q + L"\"";
}

// Z:\tmp\x -> /tmp/x (Wine's drive Z: is the host's root).
std::wstring host_path(std::wstring p) {
    if (p.size() >= 2 && (p[0] == L'Z' || p[0] == L'z') && p[1] == L':') p.erase(0, 2);
    for (wchar_t& c : p)
        if (c == L'\\') c = L'/';
    return p;
}

// Copies a file to a standard handle and deletes it. Text gets CR LF line
// ends, as a Windows console program writes them; UTF-16 output (it holds
// NUL bytes, as wsl's does) is passed on as it is.
void copy_out(const std::wstring& file, DWORD which) {
    std::string raw;
    if (FILE* f = ::_wfopen(file.c_str(), L"rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) raw += static_cast<char>(c);
        std::fclose(f);
    }
    std::string text;
    const bool utf16 = raw.find('\0') != std::string::npos;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (!utf16 && raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) text += '\r';
        text += raw[i];
    }
    ::DeleteFileW(file.c_str());
    DWORD wrote = 0;
    if (!text.empty())
        ::WriteFile(::GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 125;
    std::wstring path(self, n);
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring folder = path.substr(0, slash);
    std::wstring name = path.substr(slash + 1);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0) name.resize(name.size() - 4);
    std::wstring box = folder;
    if (box.size() > 4 && _wcsicmp(box.c_str() + box.size() - 4, L"\\bin") == 0) box.resize(box.size() - 4);

    std::string line = utf8(name);
    for (int i = 1; i < argc; ++i) line += " [" + utf8(argv[i]) + "]";
    line += "\n";
    if (FILE* log = ::_wfopen((box + L"\\calls.log").c_str(), L"ab")) {
        std::fwrite(line.data(), 1, line.size(), log);
        std::fclose(log);
    }

    const std::wstring script = folder + L"\\" + name + L".sh";
    if (::GetFileAttributesW(script.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    // Wine neither waits for a host program nor gives its exit status, and
    // the host program writes to the host's descriptors, not to this
    // program's standard handles: the script's output and status come back
    // through files (the status file appears whole when the script ends).
    const std::wstring status_file = box + L"\\.status-" + std::to_wstring(::GetCurrentProcessId());
    std::wstring command =
        L"sh -c \"s=$1; shift; /bin/sh \\\"$0\\\" \\\"$@\\\" </dev/null >\\\"$s.out\\\" 2>\\\"$s.err\\\"; "
        L"echo $? > \\\"$s.w\\\"; /bin/mv \\\"$s.w\\\" \\\"$s\\\"\" " +
        quoted(host_path(script)) + L" " + quoted(host_path(status_file));
    for (int i = 1; i < argc; ++i) command += L" " + quoted(argv[i]);
    ::DeleteFileW(status_file.c_str());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 126;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    int status = 126;
    for (int waited = 0; waited < 120000; waited += 2) {
        if (FILE* f = ::_wfopen(status_file.c_str(), L"rb")) {
            if (std::fscanf(f, "%d", &status) != 1) status = 126;
            std::fclose(f);
            break;
        }
        ::Sleep(2);
    }
    ::DeleteFileW(status_file.c_str());
    copy_out(status_file + L".out", STD_OUTPUT_HANDLE);
    copy_out(status_file + L".err", STD_ERROR_HANDLE);
    return status;
}
