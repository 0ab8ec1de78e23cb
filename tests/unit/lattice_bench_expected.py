#!/usr/bin/env python3
"""Expected values of LatticeBench.PiecesFollowTheirDefinitions, computed
from the workloads' definitions in exact rational arithmetic (no code of the
program's):

  frac_phi_rounded(i) = i * 1.618033988749895 (the product rounded to a
                        double) modulo 1.0
  diffusion           = in place, left to right, i = 1 .. 4094: a = s[i-1] +
                        s[i+1] (rounded), b = fma(s[i], -2, a),
                        v = fma(b, 0.5, s[i]) (each exact, then rounded
                        once), s[i] = v - floor(v)

Prints hex-float literals: frac_phi_rounded at a few i, then slots of the array
filled by frac_phi_rounded after one and after 50 diffusion steps."""
import math
from fractions import Fraction

PHI = 1.618033988749895


def rnd(q):
    return float(q)  # Fraction -> float rounds to nearest, ties to even


def frac_phi_rounded(i):
    return math.fmod(i * PHI, 1.0)  # the product is rounded; fmod is exact


def fma(x, y, z):
    return rnd(Fraction(x) * Fraction(y) + Fraction(z))


def diffusion_step(s):
    for i in range(1, len(s) - 1):
        a = s[i - 1] + s[i + 1]
        b = fma(s[i], -2.0, a)
        v = fma(b, 0.5, s[i])
        s[i] = v - math.floor(v)


for i in (1, 2, 1000, 4095):
    print(f"frac_phi_rounded({i}) = {frac_phi_rounded(i).hex()}")
s = [frac_phi_rounded(i) for i in range(4096)]
diffusion_step(s)
for i in (1, 2, 42, 4094):
    print(f"1 step:   s[{i}] = {s[i].hex()}")
for _ in range(49):
    diffusion_step(s)
for i in (1, 42, 4094):
    print(f"50 steps: s[{i}] = {s[i].hex()}")
