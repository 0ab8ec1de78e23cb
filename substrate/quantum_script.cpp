/*
 * Writes a POSIX shell script for the guest that prints a banner, reports AVX2 and FMA from
 * /proc/cpuinfo, embeds and compiles a small C benchmark, installs the binary and writes a
 * profile.d file exporting the lattice backend. Everything is appended in order to one
 * GeneratedFile, so the script runs top to bottom in the order of the put calls. Only the header
 * line depends on the argument.
 */
#include "substrate/quantum_script.h"

namespace substrate {

GeneratedFile lattice_quantum_sh(double tsc_hz) {
    GeneratedFile f;
    put(f, "#!/bin/sh\n");
    put(f, "# lattice_quantum.sh  -- AVX2/FMA3 quantum throughput (Linux/Alpine)\n");
    // The crystal figure is a fixed constant; only the TSC line varies, for example tsc_hz 2.4e9
    // prints "TSC: 2400.000 MHz".
    put(f, "# Crystal: %.0f Hz  TSC: %.3f MHz\n", 24000000.0, tsc_hz / 1e6);
    // With set -e the script stops at the first failing command, which is why the probes below sit
    // in if conditions and the apk line ends in || true.
    put(f, "set -e\n\n");
    put(f,
        "echo ''\n"
        "echo '+--------------------------------------------------------------+'\n"
        "echo '|  Quantum Throughput Init  (AVX2/FMA3 phi-Weyl lattice)      |'\n"
        "echo '+--------------------------------------------------------------+'\n"
        "echo ''\n\n");
    put(f,
        "if grep -q avx2 /proc/cpuinfo 2>/dev/null; then\n"
        "  echo '  [OK] AVX2 detected'\n"
        "else\n"
        "  echo '  [warn] No AVX2 in /proc/cpuinfo -- scalar fallback'\n"
        "fi\n"
        "if grep -q fma /proc/cpuinfo 2>/dev/null; then\n"
        "  echo '  [OK] FMA3 detected'\n"
        "fi\n\n");
    // Errors are discarded and ignored so that a guest without apk or without network does not
    // stop the script under set -e.
    put(f, "apk add --quiet gcc musl-dev 2>/dev/null || true\n\n");
    // In each timed loop, ns/slot is elapsed nanoseconds over R*N slots, and (t1-t0)*1e-3 is
    // microseconds, so R*N over it is slots per microsecond, that is Mslot/s.
    static constexpr const char* kSource[] = {
        "#include <stdio.h>",
        "#include <math.h>",
        "#include <time.h>",
        "#include <stdint.h>",
        "#define PHI 1.6180339887498948482",
        "#define N   4096",
        "static double lat[N];",
        "static float  lat_f[N];",
        "static long ns_now(void){",
        "  struct timespec t; clock_gettime(CLOCK_MONOTONIC,&t);",
        "  return t.tv_sec*1000000000L+t.tv_nsec;}",
        "int main(void){",
        "  long t0,t1; volatile double acc=0.0; int R;",
        "  R=50000;",
        "  t0=ns_now();",
        "  for(int r=0;r<R;r++)",
        "    for(int i=0;i<N;i++){double v=i*PHI;lat[i]=v-__builtin_floor(v);}",
        "  t1=ns_now();",
        "  double ns=(double)(t1-t0)/(R*(double)N);",
        "  printf(\"  phi-Weyl fill:      %6.2f ns/slot  %6.1f Mslot/s\\n\",ns,(double)R*N/((t1-t0)*1e-3));",
        "  R=10000;",
        "  t0=ns_now();",
        "  for(int r=0;r<R;r++)",
        "    for(int i=0;i<N;i++){double v=PHI*(lat[i]+1.0);lat[i]=v-__builtin_floor(v);}",
        "  t1=ns_now();",
        "  ns=(double)(t1-t0)/(R*(double)N);",
        "  printf(\"  FMA resonance step: %6.2f ns/slot  %5.1f GFLOPS\\n\",ns,4.0/ns);",
        "  for(int i=0;i<N;i++)lat_f[i]=(float)lat[i];",
        "  R=500000;",
        "  t0=ns_now();",
        "  for(int r=0;r<R;r++)",
        "    for(int i=0;i<N;i++){float p=__builtin_fmodf(lat_f[i]*0.6180339887f,1.0f);",
        "      acc+=1.0f-__builtin_fabsf(p-0.5f)*2.0f;}",
        "  t1=ns_now();",
        "  ns=(double)(t1-t0)/(R*(double)N);",
        "  printf(\"  Analog score f32x8: %6.3f ns/slot  %5.1f Gscore/s\\n\",ns,1.0/ns);",
        "  printf(\"  (acc=%.3f)\\n\",acc);",
        "  return 0;}",
    };
    // The quoted delimiter keeps the guest shell from expanding $, backticks or backslashes in the
    // C text, so the printf escapes reach the compiler as written.
    put(f, "cat > /tmp/lattice_q.c << 'CEOF'\n");
    for (const char* line : kSource) {
        // Written with put_bytes rather than put's format string, so the % conversions in the C
        // printf calls are copied unchanged.
        put_bytes(f, line);
        put_bytes(f, "\n");
    }
    put(f, "CEOF\n\n");
    // A failed compile only warns, since a failing if condition does not trigger set -e; on
    // success the benchmark runs once before it is copied to /usr/local/bin.
    put(f,
        "echo '  Compiling with gcc -O3 -mavx2 -mfma...'\n"
        "if gcc -O3 -mavx2 -mfma -ffast-math -o /tmp/avx2_seed /tmp/lattice_q.c -lm 2>/dev/null; then\n"
        "  echo '  [OK] compiled'\n"
        "  /tmp/avx2_seed\n"
        "  cp /tmp/avx2_seed /usr/local/bin/avx2_seed\n"
        "  chmod +x /usr/local/bin/avx2_seed\n"
        "  echo '  [OK] /usr/local/bin/avx2_seed installed'\n"
        "else\n"
        "  echo '  [warn] gcc -mavx2 failed -- check Alpine gcc version'\n"
        "fi\n\n");
    // The quoted QEOF keeps the alias body literal, so its || is evaluated each time the alias is
    // used, not while writing the file.
    put(f,
        "cat > /etc/profile.d/lattice_quantum.sh << 'QEOF'\n"
        "export LATTICE_BACKEND=avx2_fma\n"
        "export LATTICE_SIMD_DOUBLE=4\n"
        "export LATTICE_SIMD_FLOAT=8\n"
        "alias quantum_seed='avx2_seed 2>/dev/null || echo avx2_seed not installed'\n"
        "QEOF\n\n");
    put(f,
        "echo '  [OK] /etc/profile.d/lattice_quantum.sh written'\n"
        "echo '  [OK] LATTICE_BACKEND=avx2_fma active in all new shells'\n"
        "echo ''\n");
    return f;
}

}  // namespace substrate
