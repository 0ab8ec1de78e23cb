// Hex and vector-file helpers for the crypto tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/json_lite.h"

namespace ctest {

using Bytes = std::vector<uint8_t>;

inline Bytes unhex(const std::string& h) {
    Bytes out(h.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(std::stoul(h.substr(2 * i, 2), nullptr, 16));
    return out;
}

inline std::string hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
inline std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }

// A vector file from tests/crypto/vectors; fails the test when unreadable.
inline json_lite::Value vectors(const std::string& name) {
    json_lite::Value v;
    const bool ok = json_lite::load(std::string(KESTROVA_CRYPTO_VECTORS) + "/" + name, v);
    EXPECT_TRUE(ok) << name;
    return v;
}

// Every test of every group, with its group.
template <class F>
void for_each_case(const json_lite::Value& file, F f) {
    for (const auto& g : file["testGroups"].items)
        for (const auto& t : g["tests"].items) f(g, t);
}

}  // namespace ctest
