/*
 * Both conversions share one scanner that skips white space, reads one sign and folds the digits
 * into a 64-bit magnitude, raising a flag instead of wrapping on overflow; each public function
 * then maps sign, magnitude and flag onto its own range.
 */
#include "base/decimal.h"

namespace base {

namespace {

// Tab through carriage return covers tab, newline, vertical tab, form feed and return.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Skips white space and a sign; accumulates digits into a saturating magnitude.
void sign_and_digits(std::string_view s, bool& neg, uint64_t& mag, bool& overflow) {
    s = s.substr(0, s.find('\0'));
    size_t i = 0;
    while (i < s.size() && is_space(s[i])) ++i;
    neg = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    mag = 0;
    overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const uint64_t d = static_cast<uint64_t>(s[i] - '0');
        if (mag > (UINT64_MAX - d) / 10)
            overflow = true;
        else
            mag = mag * 10 + d;
    }
}

}  // namespace

uint64_t decimal_to_u64(std::string_view s) {
    bool neg, overflow;
    uint64_t mag;
    sign_and_digits(s, neg, mag, overflow);
    if (overflow) return UINT64_MAX;
    return neg ? 0 - mag : mag;
}

int32_t decimal_to_i32(std::string_view s) {
    bool neg, overflow;
    uint64_t mag;
    sign_and_digits(s, neg, mag, overflow);
    // A magnitude of 2147483648 is allowed only when negative: 0 - mag wraps to 2^64 - 2^31, whose
    // low 32 bits convert to INT32_MIN.
    if (neg) return overflow || mag > 2147483648u ? INT32_MIN : static_cast<int32_t>(0 - mag);
    return overflow || mag > 2147483647u ? INT32_MAX : static_cast<int32_t>(mag);
}

}  // namespace base
