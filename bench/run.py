"""Runs the benchmarks of a Release build and prints one table, each row a
figure of ours, its yardstick measured in the same run, and their ratio.

Usage: run.py BUILD_DIR"""

import json
import os
import statistics
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from desktop import Desktop  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "bench"))
import helper_call  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
PAIRS = int(os.environ.get("BENCH_PAIRS", "15"))


def startup():
    quindral = os.path.join(BUILD, "Quindral")
    bare = os.path.join(BUILD, "bench", "BareWindow")
    with Desktop() as desktop:
        out = subprocess.run([os.path.join(BUILD, "bench", "StartupProbe"), str(PAIRS), quindral, bare],
                             env=dict(desktop.env, VASKOL_BACKEND="sim:"),
                             capture_output=True, text=True, check=True).stdout
    runs = {quindral: [], bare: []}
    for line in out.splitlines():
        program, ms, kib = line.split()
        runs[program].append((float(ms), int(kib)))
    median = lambda program, i: statistics.median(r[i] for r in runs[program])
    return ((median(quindral, 0), median(bare, 0)), (median(quindral, 1) / 1024, median(bare, 1) / 1024))


def micro():
    out = subprocess.run([os.path.join(BUILD, "bench", "MicroBench"), "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            per_item = b.get("items_per_second")
            medians[b["run_name"]] = 1e9 / per_item if per_item else b["cpu_time"]
    return medians


def main():
    (start_ours, start_bare), (mem_ours, mem_bare) = startup()
    m = micro()
    send, floor = m["BM_Send_EnterInField"], m["BM_Send_Floor"]
    rows = [
        ("start-up to focused window, ms", start_ours, start_bare, "<= 1.10"),
        ("peak memory, MiB", mem_ours, mem_bare, "<= 1.10"),
        ("send latency, Enter to sortir_nombre, us", send / 1e3, floor / 1e3, "< 20 us"),
        ("conversion, decimal, ns per text", m["BM_Conversion/Decimal"], m["BM_FromChars_Int32/Decimal"], "<= 1.0"),
        ("conversion, hexadecimal, ns per text", m["BM_Conversion/Hex"], m["BM_FromChars_UInt32/Hex"], "<= 1.0"),
        ("sortir_nombre (sim), ns per call", m["BM_Library_SortirNombre"], m["BM_Library_EmptyCall"], "<= 2"),
        ("lire (sim), ns per call", m["BM_Library_Lire"], m["BM_Library_EmptyCall"], "<= 2"),
    ]
    # In a QEMU guest: through the port helper, against in-process (as root).
    try:
        guest = helper_call.measure(BUILD)
        rows += [
            ("lire via the port helper (guest), us", guest["helper"][0] / 1e3,
             guest["in-process"][0] / 1e3, "none"),
            ("sortir_nombre via the port helper (guest), us", guest["helper"][1] / 1e3,
             guest["in-process"][1] / 1e3, "none"),
        ]
    except unittest.SkipTest as reason:  # no guest kernel to be had
        print(f"port helper in a QEMU guest: skipped ({reason})")
    print(f"{'figure':44} {'ours':>10} {'yardstick':>10} {'ratio':>7}  goal")
    for name, ours, yardstick, goal in rows:
        print(f"{name:44} {ours:10.3f} {yardstick:10.3f} {ours / yardstick:7.2f}  {goal}")
    print(f"framework's share of a send: {(send - floor) / 1e3:.3f} us "
          f"({100 * (send - floor) / send:.0f} %)")
    print(f"yardsticks: a bare Qt window with the same controls ({PAIRS} pairs, A B alternated, "
          "medians); std::from_chars; an empty call into a shared library; conversion plus "
          "library call alone; the same port call in-process, in the same QEMU guest")


if __name__ == "__main__":
    main()
