#!/usr/bin/python3
"""Adds Pillow to the scalers' benchmark.

    compare_pillow.py SCALE_BENCH [--photo=FILE] [--repeats=N]

Runs the benchmark program SCALE_BENCH (ours against libvips), times Pillow's in-memory resize of
the same cases on the same photo in this process (decoded once; Pillow resizes on one thread),
and prints one table with every figure and the ratios against our single thread.
"""

import json
import subprocess
import sys
import tempfile
import time

from PIL import Image

PHOTO = "/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg"

# Our case name -> (Pillow filter, source); None where Pillow has no such filter or depth.
PILLOW_CASES = {
    "lanczos3_div4_rgb24": (Image.LANCZOS, "rgb", 4),
    "lanczos3_div2_rgb24": (Image.LANCZOS, "rgb", 2),
    "lanczos3_x2_rgb24": (Image.LANCZOS, "small", 0),
    "triangle_div4_rgb24": (Image.BILINEAR, "rgb", 4),
    "mitchell_div4_rgb24": None,
    "catmullrom_div4_rgb24": (Image.BICUBIC, "rgb", 4),
    "nearest_div4_rgb24": (Image.NEAREST, "rgb", 4),
    "lanczos3_div4_gray8": (Image.LANCZOS, "gray", 4),
    "lanczos3_div4_rgb48": None,
}


def pillow_times(photo, repeats):
    rgb = Image.open(photo)
    rgb.load()
    sources = {
        "rgb": rgb,
        "gray": rgb.convert("L"),
        "small": rgb.resize((rgb.width // 4, rgb.height // 4), Image.LANCZOS),
    }
    times = {}
    for name, case in PILLOW_CASES.items():
        if case is None:
            continue
        resample, source, divisor = case
        src = sources[source]
        size = (src.width * 2, src.height * 2) if divisor == 0 else (
            src.width // divisor, src.height // divisor)
        best = float("inf")
        for _ in range(repeats):
            start = time.perf_counter()
            src.resize(size, resample)
            best = min(best, time.perf_counter() - start)
        times[name] = best * 1000.0
    return times


def our_times(program, photo):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([program, f"--photo={photo}", f"--benchmark_out={out.name}",
                        "--benchmark_out_format=json"], check=True, stdout=sys.stderr)
        report = json.load(open(out.name))
    times = {}
    for run in report["benchmarks"]:
        if run.get("aggregate_name") != "min":
            continue
        who, case = run["run_name"].split("/")[:2]
        times.setdefault(case, {})[who] = run["real_time"]
    return times


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    photo = PHOTO
    repeats = 5
    for arg in sys.argv[2:]:
        if arg.startswith("--photo="):
            photo = arg[len("--photo="):]
        elif arg.startswith("--repeats="):
            repeats = int(arg[len("--repeats="):])
    ours = our_times(program, photo)
    pillow = pillow_times(photo, repeats)

    def ms(v):
        return f"{v:8.2f}ms" if v else "       n/a"

    def ratio(a, b):
        return f"{a / b:9.2f}x" if a and b else "       n/a"

    print(f"{'case':24} {'ours 1T':>10} {'ours all':>10} {'vips 1T':>10} {'Pillow':>10}"
          f" {'vips/ours':>10} {'Pillow/ours':>11} {'1T/all':>10}")
    for case in PILLOW_CASES:
        t = ours.get(case, {})
        one, every, vips = t.get("ours_1t"), t.get("ours_all"), t.get("vips_1t")
        pil = pillow.get(case)
        print(f"{case:24} {ms(one)} {ms(every)} {ms(vips)} {ms(pil)}"
              f" {ratio(vips, one)} {ratio(pil, one):>11} {ratio(one, every)}")


if __name__ == "__main__":
    main()
