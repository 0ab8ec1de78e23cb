// What the Docker and the WSL launch of the guest share: the lattice values
// the guest boots from, given to it as environment variables.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace substrate {

struct GuestLaunch {
    int32_t n;
    int32_t steps;
    uint64_t seed;
    int32_t installed;
    std::string init_path, entropy_path, state_path;  // host paths
};

// LATTICE_N, LATTICE_STEPS, LATTICE_SEED (0x and 16 hex digits) and
// LATTICE_INSTALLED as NAME=value, in that order.
std::array<std::string, 4> guest_environment(const GuestLaunch& g);

// 0x and 16 lower-case hex digits.
std::string seed_text(uint64_t seed);

}  // namespace substrate
