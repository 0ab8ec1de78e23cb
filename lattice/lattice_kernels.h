// Fill and step kernels behind the lattice operations. The AVX2 ones may be
// called only when the processor has AVX2 and FMA.
#pragma once

namespace lattice::kernels {

void fill_portable(double* slots, int n);
void advance_portable(double* slots, int n, int steps);
void fill_avx2(double* slots, int n);
void advance_avx2(double* slots, int n, int steps);

}  // namespace lattice::kernels
