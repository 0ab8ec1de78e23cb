/*
 * Collects a generated file's bytes in memory and hands them to platform::replace_file in one
 * write.
 */
#include "substrate/generated_file.h"

#include <cstdarg>
#include <cstdio>

namespace substrate {

void put(GeneratedFile& f, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // vsnprintf consumes the va_list, so a copy serves the second pass while the first only
    // measures; n+1 bytes give the terminator room before it is dropped, and n of zero or less
    // appends nothing.
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        const size_t at = f.bytes.size();
        f.bytes.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(f.bytes.data() + at, static_cast<size_t>(n) + 1, fmt, again);
        f.bytes.pop_back();  // the terminator vsnprintf wrote
    }
    va_end(again);
}

void put_bytes(GeneratedFile& f, std::string_view bytes) { f.bytes.append(bytes); }

int32_t write_generated(const char* path, const GeneratedFile& f, platform::WriteError* error) {
    return platform::replace_file(path, f.bytes, error);
}

}  // namespace substrate
