// Pieces shared by the displays of the crypto and codec screens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/csprng.h"

namespace modules::display {

using crypto::phi_csprng;

// Seeds g with the jitter word. On a failed system random source prints
// the bold-red [ERR] line and returns false: the caller then draws no key.
bool seed_generator(phi_csprng* g, uint64_t jitter);

// n bytes as "%02x" each, no spaces.
void hex(const uint8_t* p, size_t n);
// The modules' short form of a long value: its first 16 bytes in hex, then
// "..." and a newline.
void hex_short(const uint8_t* p);
// "  " then the text in bold, then a newline.
void heading(const char* text);

}  // namespace modules::display
