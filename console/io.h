// Console input and child processes: every interactive exchange goes
// through these few helpers. Each read below answers with one line of the
// input: what it does not take of a long line is dropped, never left for
// the next prompt.
#pragma once

#include <cstdint>
#include <string>

#include "console/style.h"

namespace console {

// Prints the prompt in `style`, a reset and one space, then reads one line
// into `out` as NUL-terminated UTF-8 without its line end. Returns the bytes
// written including the terminator, or 0 when nothing could be converted
// (then `out` is empty): a line that does not fit out_size - 1 bytes reads
// as empty.
int prompt_line(Style style, const char* prompt, char* out, int out_size);

// Prints `question` and reads a short answer: true only when its first
// character is y or Y.
bool confirm_yes(const char* question);

// Prints `hint` and waits for a line, whose content is ignored.
//
// At a terminal, Ctrl-D at any of these prompts answers it as an empty line
// would (and ends the prompt's line on the screen); redirected input that
// has run out answers every prompt at once with an empty line.
void pause_for_enter(const char* hint);

// Runs `command` through the command processor and echoes each line of its
// output indented by four spaces. The child's exit status, or -1 when the
// pipe cannot be opened.
int run_and_echo(const std::string& command);

// One menu key: the first character of a read of at most 7 units, "?" for
// a non-ASCII character, -1 when the input has ended (for good, or Ctrl-D
// at a terminal).
int read_menu_key();

// True once the console input has ended for good (redirected input ran
// out); Ctrl-D at a terminal ends only the read it answers.
bool input_ended();
// True when the last read met the end of the input, either way.
bool last_read_ended();

// Ctrl-C. It marks an interrupt, which long work checks at its boundaries
// (never inside a timed loop) to stop there. A prompt read while one is
// pending, or one that Ctrl-C interrupts, answers as an empty line (a
// confirmation as no) and ends the prompt's line; the interrupt stays
// pending, so the screen leaves for the menu.
bool interrupted();
void clear_interrupt();
// True when Ctrl-C answered the last read.
bool last_read_interrupted();
// "  Interrupted." in bold-yellow and the line end.
void interrupted_line();

}  // namespace console
