/*
 * Reads console lines as UTF-16 through the platform layer and turns them into prompt answers,
 * menu keys and confirmations. Each read records in two flags whether it met the end of input or
 * Ctrl-C, and later queries return those flags. Every read goes through ReadBuffer, whose
 * constructor performs the read and sets the flags. end_line_after_ctrl_d then closes the screen
 * line when no line end was echoed.
 */
#include "console/io.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/text.h"

namespace console {

namespace {

// A line read takes one unit fewer, so the text and its terminator fit in 512 units.
constexpr int kLineUnits = 512;

// Overwritten by every read, so they describe only the most recent one.
bool g_last_read_ended = false;
bool g_last_read_interrupted = false;

// A zeroed buffer one unit longer than the read, so the text is terminated.
// A pending interrupt answers at once: the work it stopped reads nothing.
template <int Units>
struct ReadBuffer {
    std::array<char16_t, Units + 1> u{};
    int n = 0;
    ReadBuffer() {
        // A count of -1 means the input ended; the interrupt code is kept apart so callers can
        // tell the two cases from each other.
        n = platform::interrupt_pending() ? platform::kConsoleInterrupted : platform::console_read(u.data(), Units);
        g_last_read_ended = n == -1;
        g_last_read_interrupted = n == platform::kConsoleInterrupted;
    }
    char16_t first() const { return n > 0 ? u[0] : 0; }
};

// Ctrl-D at a terminal, and Ctrl-C, echo no line end: end the prompt's line
// as Enter would.
void end_line_after_ctrl_d() {
    // After Ctrl-D at a terminal, the read reports an end while the input has not ended for good;
    // redirected input that has run out prints nothing here.
    if (g_last_read_interrupted || (g_last_read_ended && !platform::console_input_ended())) {
        out("\n");
        flush();
    }
}

bool is_ascii(char16_t w) { return w >= 1 && w <= 127; }

}  // namespace

int prompt_line(Style style, const char* prompt, char* out, int out_size) {
    styled(style, "%s", prompt);
    std::fputs(" ", stdout);
    flush();
    ReadBuffer<kLineUnits - 1> line;
    end_line_after_ctrl_d();
    int end = line.n > 0 ? line.n : 0;
    while (end > 0 && (line.u[end - 1] == u'\r' || line.u[end - 1] == u'\n')) --end;
    // Terminates the UTF-16 text at the stripped length, so the conversion stops there.
    line.u[end] = 0;
    const int count = out_size > 1 ? platform::utf16_to_utf8(line.u.data(), out, out_size - 1) : 0;
    if (count > 0)
        out[count - 1] = '\0';
    else if (out_size > 0)
        out[0] = '\0';
    return count;
}

bool confirm_yes(const char* question) {
    out("%s", question);
    flush();
    ReadBuffer<7> answer;
    end_line_after_ctrl_d();
    const char16_t w = answer.first();
    // Clearing bit 0x20 folds lowercase to uppercase: y (0x79) becomes Y (0x59). An empty or
    // failed read gives 0, which is_ascii rejects.
    return is_ascii(w) && (w & ~0x20) == u'Y';
}

void pause_for_enter(const char* hint) {
    out("%s", hint);
    flush();
    ReadBuffer<3> ignored;
    end_line_after_ctrl_d();
}

int run_and_echo(const std::string& command) {
    platform::Pipe* p = platform::pipe_open(command);
    if (!p) {
        out("  ");
        styled(Style::bold_red, "[error] _popen failed: %s\n", command.c_str());
        return -1;
    }
    char buf[512];
    while (platform::pipe_read_line(p, buf, sizeof buf)) {
        size_t len = std::strlen(buf);
        while (len > 0 && (buf[len - 1] == '\r' || buf[len - 1] == '\n')) buf[--len] = '\0';
        out("    %s\n", buf);
    }
    flush();
    return platform::pipe_close(p);
}

int read_menu_key() {
    ReadBuffer<7> key;
    // Any negative count from the read maps to -1.
    if (key.n < 0) return -1;
    const char16_t w = key.first();
    return is_ascii(w) ? static_cast<int>(w) : '?';
}

bool input_ended() { return platform::console_input_ended(); }

bool last_read_ended() { return g_last_read_ended; }

bool last_read_interrupted() { return g_last_read_interrupted; }

bool interrupted() { return platform::interrupt_pending(); }

void clear_interrupt() { platform::interrupt_clear(); }

void interrupted_line() {
    out("  ");
    styled(Style::bold_yellow, "Interrupted.");
    out("\n");
}

}  // namespace console
