// Stage 1 beside Kestrova: initialises a 4096-slot phi-lattice by the
// phi-Weyl fill and reports what it computed. Exit status 0 on success.
#include <cinttypes>
#include <cstdio>

#include "lattice/lattice.h"

int main() {
    using namespace lattice;
    static Lattice L;
    lattice_fill(L, kMaxSlots);
    const SlotStats s = lattice_stats(L);
    std::printf("quillane: phi-Weyl fill of %d slots (CPU)\n", kMaxSlots);
    std::printf("  min %.6f  max %.6f  mean %.6f\n", s.min, s.max, s.mean);
    std::printf("  seed fold 0x%016" PRIx64 "\n", lattice_seed_fold(L));
    return 0;
}
