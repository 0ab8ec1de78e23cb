// Menu entries of the number modules [1]-[5].
#pragma once

namespace numtheory {

void prime_rank_pipeline();  // [1]
void number_analyzer();      // [2]
void mersenne_explorer();    // [3]
void zeta_zeros();           // [4]
void benchmark();            // [5]

// A reading of the performance counter in seconds (counter / frequency).
double timer_seconds();

}  // namespace numtheory
