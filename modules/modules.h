// The menu screens: one entry per menu key, no arguments, no result; each
// prints everything itself. Only app/ calls these.
#pragma once

namespace modules {

void prime_rank_pipeline();  // [1]
void number_analyzer();      // [2]
void mersenne_explorer();    // [3]
void zeta_zeros();           // [4]
void benchmark();            // [5]
void alpine_install();       // [6]
void lattice_shell();        // [7]
void alpine_os_shell();      // [8]
void kernel_build();         // [9]
void process_scheduler();    // [A]
void lattice_benchmark();    // [B]
void crystal_native_init();  // [C]
void phi_native_engine();    // [D]
void crypto_layer();         // [E]
void full_crypto_stack();    // [F]
void wu_wei_codec();         // [G]
void phisign_module();       // [H]

}  // namespace modules
