#!/usr/bin/env python3
"""Prints the constants of metric/ as C++ hexadecimal literals, computed with
mpmath at 300 bits: Taylor coefficients rounded to nearest, and constants split
into a head with few significant bits (so that its products with small
integers are exact) and tails. Run it to check or regenerate the values."""
import mpmath as mp
from fractions import Fraction

mp.mp.prec = 300


def hexd(x):
    return float(x).hex()


def head(x, bits):
    """x rounded to `bits` significant bits (toward zero)."""
    x = mp.mpf(x)
    e = int(mp.floor(mp.log(abs(x), 2)))
    scale = mp.mpf(2) ** (bits - 1 - e)
    return mp.mpf(int(x * scale)) / scale


def split(name, x, heads):
    rest = mp.mpf(x)
    parts = []
    for bits in heads:
        h = head(rest, bits)
        parts.append(h)
        rest -= h
    parts.append(mp.mpf(float(rest)))
    for i, p in enumerate(parts):
        print(f"static const double {name}_{i} = {hexd(p)};")
    print(f"// {name} - sum of the parts: {mp.nstr(mp.mpf(x) - sum(parts), 5)}")


def nearest(name, x):
    print(f"static const double {name} = {hexd(mp.mpf(x))};")


split("LN2", mp.log(2), [30])
split("LN2D", mp.log(2), [53])
nearest("INV_LN2", 1 / mp.log(2))
split("TWO_PI", 2 * mp.pi, [23, 23, 23])
nearest("INV_TWO_PI", 1 / (2 * mp.pi))
split("PI_2", mp.pi / 2, [53])
split("PI_2R", mp.pi / 2, [23, 23, 23, 23])
nearest("TWO_OVER_PI", 2 / mp.pi)
split("PI", mp.pi, [53])
for j in range(1, 17):
    split(f"ATAN_{j}_16", mp.atan(mp.mpf(j) / 16), [53])
print("// 1/n!")
for n in range(2, 20):
    print(f"    {hexd(Fraction(1, mp.factorial(n).__int__()))}, // 1/{n}!")
print("// 1/(2k+1)")
for k in range(1, 12):
    print(f"    {hexd(Fraction(1, 2 * k + 1))}, // 1/{2*k+1}")
