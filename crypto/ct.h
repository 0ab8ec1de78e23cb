// Small constant-time helpers shared by the crypto code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crypto {

// 0 when the n bytes of a and b are equal, -1 otherwise. Every byte is
// read whatever the others hold; the time does not depend on where the
// first difference lies.
[[nodiscard]] int32_t ct_compare(const uint8_t* a, const uint8_t* b, size_t n);

// Clears memory that held secrets; the compiler may not drop it.
void wipe(void* p, size_t n);

}  // namespace crypto
