#!/usr/bin/python3
"""The yardstick of bench/probability.sh: the Monte Carlo probability of failure of
terrastab-probability-bench written with numpy, vectorised over cells and samples
(blocks of cells so the memory stays bounded): the same synthetic grid, the same
four random inputs (friction angle, soil depth, cohesion, transmissivity), the same
uniform recharge integrated exactly per sample, the same outputs (probability of
failure and of saturation, mean relative wetness; quantiles with --quantiles).

    /usr/bin/python3 bench/probability_numpy.py [--size N] [--samples S] [--repeat R] [--quantiles]
"""
import argparse
import time

import numpy as np

D = 0.01745329251994  # the models' degrees-to-radians factor


def synthetic(n):
    k = np.arange(n, dtype=np.uint64)
    h = (k * np.uint64(2654435761)) % np.uint64(4294967296)
    g = (k * np.uint64(40503) + np.uint64(7)) % np.uint64(65536)
    slope = 0.05 + 0.85 * (h.astype(np.float64) / 4294967296.0)
    area = 10.0 ** (3.0 * (g.astype(np.float64) / 65536.0))
    return slope, area


def triangular(u, a, m, c):
    left = u * (c - a) < (m - a)
    return np.where(left, a + np.sqrt(u * (c - a) * (m - a)), c - np.sqrt((1.0 - u) * (c - a) * (c - m)))


def survival_uniform(q, lo, hi):
    return np.clip((hi - q) / (hi - lo), 0.0, 1.0)


def run(slope, area, samples, rng, quantiles, block=2048):
    n = slope.size
    failure = np.empty(n)
    saturation = np.empty(n)
    wetness = np.empty(n)
    qs = np.empty((3, n)) if quantiles else None
    density = 1700.0
    rs, rw = density / 1000.0, 1000.0 / density
    for first in range(0, n, block):
        last = min(n, first + block)
        theta = slope[first:last, None]
        tan_t = np.tan(theta)
        cos2 = np.cos(theta) * np.cos(theta)
        sin_a = np.sin(theta) / area[first:last, None]
        shape = (last - first, samples)
        u = rng.random((5,) + shape)
        phi = 28.0 + u[0] * 12.0
        depth = 0.5 + u[1] * 1.5
        cohesion = triangular(u[2], 500.0, 2000.0, 5000.0)
        t = 2.0 + u[3] * 18.0
        recharge = 10.0 + u[4] * 140.0
        tan_phi = np.tan(phi * D)
        weight = (density * 9.81) * depth
        k = cohesion / (cos2 * weight)
        unstable = ~(k + tan_phi > tan_t)
        stable = tan_phi * (1.0 - rw) + k > tan_t
        with np.errstate(divide="ignore", invalid="ignore"):
            x = np.log10((cohesion / (tan_phi * (cos2 * weight)) + (1.0 - tan_t / tan_phi)) * (sin_a * rs))
            qc = np.where(unstable, 0.0, np.where(stable, np.inf, t * 10.0 ** x * 1000.0))
            qsat = (t * sin_a) * 1000.0
            w = np.where(recharge >= qsat, 1.0, recharge / qsat)
        failure[first:last] = survival_uniform(qc, 10.0, 150.0).mean(axis=1)
        saturation[first:last] = survival_uniform(qsat, 10.0, 150.0).mean(axis=1)
        wetness[first:last] = w.mean(axis=1)
        if quantiles:
            qs[:, first:last] = np.percentile(qc, [5, 50, 95], axis=1)
    return failure, saturation, wetness, qs


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--size", type=int, default=500)
    p.add_argument("--samples", type=int, default=1000)
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--quantiles", action="store_true")
    a = p.parse_args()
    slope, area = synthetic(a.size * a.size)
    times, cpu_times = [], []
    for r in range(a.repeat):
        rng = np.random.Generator(np.random.Philox(2026))
        c0 = time.process_time()
        t0 = time.perf_counter()
        failure, _, _, _ = run(slope, area, a.samples, rng, a.quantiles)
        times.append(time.perf_counter() - t0)
        cpu_times.append(time.process_time() - c0)
    median = sorted(times)[len(times) // 2]
    cpu = sorted(cpu_times)[len(cpu_times) // 2]
    work = a.size * a.size * a.samples
    print("numpy      %d x %d cells, %d samples, one thread%s: %.3f s, %.3g cell-samples/s; "
          "%.3f CPU s, %.3g cell-samples per CPU second (mean P %.6f)"
          % (a.size, a.size, a.samples, ", quantiles 5,50,95" if a.quantiles else "", median, work / median,
             cpu, work / cpu, failure.mean()))


if __name__ == "__main__":
    main()
