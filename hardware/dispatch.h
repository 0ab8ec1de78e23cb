// The choice between a code path on processor extensions and the portable
// one. A library lists its paths in a fixed table, best first, each with
// the features it needs; the last entry is the portable path and needs
// nothing. The best path this processor runs is taken on first use; tests
// force another with `use`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "hardware/cpu.h"

namespace hardware {

template <class Path, class Impl>
struct PathEntry {
    Path id;
    uint32_t needs;  // Feature bits, OR-ed
    Impl impl;
};

template <class Path, class Impl>
class Dispatch {
public:
    using Entry = PathEntry<Path, Impl>;

    template <size_t N>
    constexpr explicit Dispatch(const Entry (&table)[N]) : table_(table) {
        static_assert(N >= 1, "at least the portable path");
    }

    // The entry in use; on first use the first one the processor runs.
    const Entry& current() {
        if (!chosen_) {
            chosen_ = &table_.back();
            for (const Entry& e : table_) {
                if (cpu_has(e.needs)) {
                    chosen_ = &e;
                    break;
                }
            }
        }
        return *chosen_;
    }
    Path path() { return current().id; }
    const Impl& impl() { return current().impl; }

    // Selects `wanted`, or the portable path when the processor lacks a
    // feature it needs. Returns the path now in use.
    Path use(Path wanted) {
        chosen_ = &table_.back();
        for (const Entry& e : table_) {
            if (e.id == wanted && cpu_has(e.needs)) chosen_ = &e;
        }
        return chosen_->id;
    }

private:
    std::span<const Entry> table_;
    const Entry* chosen_ = nullptr;
};

template <class Path, class Impl, size_t N>
Dispatch(const PathEntry<Path, Impl> (&)[N]) -> Dispatch<Path, Impl>;

}  // namespace hardware
