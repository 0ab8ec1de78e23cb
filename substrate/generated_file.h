// Generated files (guest scripts, environment and data files, random
// dumps): built in memory with printf-style pieces, written in one go.
// Bytes go out exactly as built: LF line ends, no newline translation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/printf.h"
#include "platform/platform.h"

namespace substrate {

struct GeneratedFile {
    std::string bytes;
};

// Appends the formatted text as it is (the format carries its own "\n").
void put(GeneratedFile& f, const char* fmt, ...) KESTROVA_PRINTF(2, 3);
// Appends raw bytes.
void put_bytes(GeneratedFile& f, std::string_view bytes);

// Writes the file under `path` (relative: in the current directory),
// replacing an older one only after the new one is complete. Returns 0, or
// -1 with what failed in `error`; a failed write leaves the old file as it was.
[[nodiscard]] int32_t write_generated(const char* path, const GeneratedFile& f, platform::WriteError* error);

}  // namespace substrate
