#!/usr/bin/env python3
"""Arguments for the functions of metric/ and their exact values from mpmath.

  metric_reference.py OUT [SEED] [SCALE]

writes OUT, one case a line: the function's name, its arguments' 64-bit
patterns (hexadecimal) and the exact value as the correctly rounded
double (head) and the rest in units of the spacing of the doubles just above
|head| (tail, at most 1/2 in size), so that the C++ test can measure errors
in ulps to about 2^-50 ulp, subnormal results included. Random arguments over each
function's domain and adversarial ones: near the switches between methods,
near multiples of pi/2, tiny and huge arguments; for the distances nearby
points, equal radii, antipodes, tiny and large radii, huge angles."""
import math
import random
import struct
import sys

import mpmath as mp

mp.mp.prec = 400


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", float(x)))[0]


def head_tail(v):
    v = mp.mpf(v)
    h = float(v)
    if math.isinf(h) or h == 0.0:
        return h, 0.0
    t = float((v - mp.mpf(h)) / mp.mpf(math.ulp(h)))
    return h, t


def ulp_away(x, k):
    """x moved by k ulps."""
    for _ in range(abs(k)):
        x = math.nextafter(x, math.inf if k > 0 else -math.inf)
    return x


def log_uniform(rng, lo_exp, hi_exp):
    return 2.0 ** rng.uniform(lo_exp, hi_exp)


def hyperbolic_exact(r1, t1, r2, t2):
    r1, t1, r2, t2 = (mp.mpf(v) for v in (r1, t1, r2, t2))
    A = mp.sinh((r1 - r2) / 2) ** 2 + mp.sinh(r1) * mp.sinh(r2) * mp.sin((t1 - t2) / 2) ** 2
    return 2 * mp.asinh(mp.sqrt(A))


def sphere_exact(u, v):
    u = [mp.mpf(c) for c in u]
    v = [mp.mpf(c) for c in v]
    c = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    y = mp.sqrt(c[0] ** 2 + c[1] ** 2 + c[2] ** 2)
    x = u[0] * v[0] + u[1] * v[1] + u[2] * v[2]
    return mp.atan2(y, x)


def unit(rng):
    while True:
        v = [rng.gauss(0, 1) for _ in range(3)]
        n = math.sqrt(sum(c * c for c in v))
        if n > 1e-3:
            return [c / n for c in v]


def normalised(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def main():
    out = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    scale = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    rng = random.Random(seed)
    N = lambda k: max(1, int(k * scale))
    cases = []

    def add(name, args, exact):
        h, t = head_tail(exact)
        cases.append("%s %s %016x %016x" % (name, " ".join("%016x" % bits(a) for a in args), bits(h), bits(t)))

    ln2 = math.log(2)
    # exp
    xs = [rng.uniform(-745, 709.7) for _ in range(N(3000))]
    xs += [rng.uniform(-1, 1) for _ in range(N(2000))]
    xs += [rng.choice([-1, 1]) * log_uniform(rng, -60, 0) for _ in range(N(1000))]
    xs += [ulp_away((k + 0.5) * ln2, rng.randint(-3, 3)) for k in range(-1000, 1000, max(1, int(7 / scale)))]
    xs += [0.0, -0.0, 1e-300, 709.78, -745.1, 0.5 * ln2, -0.5 * ln2]
    for x in xs:
        add("exp", [x], mp.exp(mp.mpf(x)))
    # log
    xs = [log_uniform(rng, -1070, 1023) for _ in range(N(3000))]
    xs += [1.0 + rng.choice([-1, 1]) * log_uniform(rng, -52, -1) for _ in range(N(2000))]
    xs += [ulp_away(math.sqrt(2) * 2.0 ** rng.randint(-100, 100), rng.randint(-4, 4)) for _ in range(N(300))]
    xs += [rng.uniform(0.5, 2.0) for _ in range(N(1000))]
    xs += [5e-324, 2.2250738585072014e-308, 1.0, 2.0, 0.5, 1.7976931348623157e308]
    for x in xs:
        add("log", [x], mp.log(mp.mpf(x)))
    # log1p
    xs = [log_uniform(rng, -70, 1000) for _ in range(N(3000))]
    xs += [-log_uniform(rng, -70, -0.0001) for _ in range(N(2000))]
    xs += [rng.uniform(-0.5, 1.5) for _ in range(N(1000))]
    xs += [ulp_away(math.sqrt(2) - 1, k) for k in range(-3, 4)] + [ulp_away(1 / math.sqrt(2) - 1, k) for k in range(-3, 4)]
    for x in xs:
        add("log1p", [x], mp.log1p(mp.mpf(x)))
    # sinh
    xs = [rng.uniform(0, 710) for _ in range(N(2000))]
    xs += [rng.uniform(0, 3) for _ in range(N(2000))]
    xs += [log_uniform(rng, -60, 0) for _ in range(N(1000))]
    xs += [ulp_away(1.0, k) for k in range(-4, 5)]
    xs += [-x for x in xs[:N(500)]]
    for x in xs:
        add("sinh", [x], mp.sinh(mp.mpf(x)))
    # sin, cos
    xs = [rng.uniform(-10, 10) for _ in range(N(3000))]
    xs += [rng.choice([-1, 1]) * log_uniform(rng, -60, 30) for _ in range(N(2000))]
    xs += [ulp_away(float(k * mp.pi / 2), rng.randint(-3, 3)) for k in range(-2000, 2000, max(1, int(3 / scale)))]
    xs += [ulp_away(float(k * mp.pi / 4), rng.randint(-3, 3)) for k in range(-400, 400, 1)]
    xs += [float(rng.randint(1, 2 ** 30)) for _ in range(N(300))]
    for x in xs:
        add("sin", [x], mp.sin(mp.mpf(x)))
        add("cos", [x], mp.cos(mp.mpf(x)))
    # atan, atan2
    xs = [rng.choice([-1, 1]) * log_uniform(rng, -60, 60) for _ in range(N(3000))]
    xs += [rng.uniform(-2, 2) for _ in range(N(2000))]
    xs += [ulp_away(j / 16, k) for j in range(1, 17) for k in (-2, -1, 0, 1, 2)]
    for x in xs:
        add("atan", [x], mp.atan(mp.mpf(x)))
    for _ in range(N(4000)):
        y = rng.choice([-1, 1]) * log_uniform(rng, -40, 40)
        x = rng.choice([-1, 1]) * log_uniform(rng, -40, 40)
        add("atan2", [y, x], mp.atan2(mp.mpf(y), mp.mpf(x)))
    for _ in range(N(1000)):
        y = rng.uniform(-1, 1)
        x = ulp_away(y * rng.choice([1, -1]), rng.randint(-5, 5))
        add("atan2", [y, x], mp.atan2(mp.mpf(y), mp.mpf(x)))
    # hyperbolic
    pi = math.pi
    hyp = []
    for _ in range(N(3000)):
        hyp.append((rng.uniform(0, 30), rng.uniform(-pi, pi), rng.uniform(0, 30), rng.uniform(-pi, pi)))
    for _ in range(N(2000)):  # nearby points
        r = rng.uniform(0, 30)
        t = rng.uniform(-pi, pi)
        e1 = rng.choice([-1, 1]) * log_uniform(rng, -55, -3)
        e2 = rng.choice([-1, 1]) * log_uniform(rng, -55, -3)
        hyp.append((r, t, r * (1 + e1) if rng.random() < 0.7 else r, t + e2 * 2 ** -rng.uniform(0, 20)))
    for _ in range(N(1000)):  # equal radii
        r = rng.uniform(0, 40)
        hyp.append((r, rng.uniform(-pi, pi), r, rng.uniform(-pi, pi)))
    for _ in range(N(1000)):  # nearly antipodal angles
        t = rng.uniform(-pi, pi)
        hyp.append((rng.uniform(0, 20), t, rng.uniform(0, 20), ulp_away(t + pi, rng.randint(-3, 3))))
    for _ in range(N(1000)):  # tiny radii
        hyp.append((log_uniform(rng, -80, 0), rng.uniform(-pi, pi), log_uniform(rng, -80, 0), rng.uniform(-pi, pi)))
    for _ in range(N(1000)):  # large radii
        hyp.append((rng.uniform(100, 800), rng.uniform(-pi, pi), rng.uniform(0, 800), rng.uniform(-pi, pi)))
    for _ in range(N(200)):
        hyp.append((log_uniform(rng, 10, 20), rng.uniform(-pi, pi), log_uniform(rng, 10, 20), rng.uniform(-pi, pi)))
    for _ in range(N(1000)):  # huge angles, and differences near multiples of 2 pi
        hyp.append((rng.uniform(0, 30), rng.uniform(-2 ** 29, 2 ** 29), rng.uniform(0, 30), rng.uniform(-2 ** 29, 2 ** 29)))
        k = rng.randint(-2 ** 26, 2 ** 26)
        t = rng.uniform(-pi, pi)
        hyp.append((rng.uniform(0, 30), t, rng.uniform(0, 30), ulp_away(t + float(k * 2 * mp.pi), rng.randint(-2, 2))))
    for _ in range(N(500)):  # the two tiny-angle regimes: tiny distance at large radius
        r = rng.uniform(10, 300)
        t = rng.uniform(-pi, pi)
        hyp.append((r, t, r, t + log_uniform(rng, -1000, -30)))
    hyp += [(0.0, 0.0, 0.0, 0.0), (1.0, 2.0, 1.0, 2.0), (0.0, 1.0, 3.0, -2.0), (5.0, 0.0, 5.0, pi), (2.0 ** 20, 0.0, 2.0 ** 20, 1.0)]
    for r1, t1, r2, t2 in hyp:
        add("hyperbolic", [r1, t1, r2, t2], hyperbolic_exact(r1, t1, r2, t2))
    # sphere
    sph = []
    for _ in range(N(3000)):
        sph.append((unit(rng), unit(rng)))
    for _ in range(N(2000)):  # nearby
        u = unit(rng)
        e = log_uniform(rng, -60, -2)
        v = normalised([c + e * rng.gauss(0, 1) for c in u])
        sph.append((u, v))
    for _ in range(N(2000)):  # nearly antipodal
        u = unit(rng)
        e = log_uniform(rng, -60, -2)
        v = normalised([-c + e * rng.gauss(0, 1) for c in u])
        sph.append((u, v))
    for _ in range(N(500)):  # a few ulps apart, and exactly antipodal
        u = unit(rng)
        v = [ulp_away(c, rng.randint(-3, 3)) for c in u]
        sph.append((u, v))
        sph.append((u, [-c for c in u]))
        sph.append((u, [ulp_away(-c, rng.randint(-3, 3)) for c in u]))
    for _ in range(N(500)):  # nearly orthogonal
        u = unit(rng)
        w = unit(rng)
        d = sum(a * b for a, b in zip(u, w))
        v = normalised([b - d * a for a, b in zip(u, w)])
        sph.append((u, v))
    sph += [([1.0, 0.0, 0.0], [1.0, 0.0, 0.0]), ([1.0, 0.0, 0.0], [-1.0, 0.0, 0.0]), ([1.0, 0.0, 0.0], [0.0, 1.0, 0.0]),
            ([0.0, 0.0, 1.0], [0.0, 1e-300, 1.0])]
    for u, v in sph:
        add("sphere", u + v, sphere_exact(u, v))

    with open(out, "w") as f:
        f.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    main()
