#include "crypto/ct.h"

namespace crypto {

int32_t ct_compare(const uint8_t* a, const uint8_t* b, size_t n) {
    uint32_t diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= static_cast<uint32_t>(a[i] ^ b[i]);
    // diff - 1 borrows into bit 8 only when diff is 0: the mask is all ones
    // for equal inputs and 0 otherwise; -1 + (mask & 1) maps it to 0 / -1.
    const uint32_t equal = ((diff - 1) >> 8) & 1u;
    return static_cast<int32_t>(equal) - 1;
}

void wipe(void* p, size_t n) {
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) v[i] = 0;
}

}  // namespace crypto
