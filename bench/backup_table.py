#!/usr/bin/env python3
"""Runs the backup benchmark and the memory driver and prints the table: for each size the
throughput of the backup conversion and of libical on the same texts (MB/s, one run), their
ratio, and the peak resident memory of one conversion of the size (a process of its own per
size and reader, getrusage), with the floor of a process that only made the text.

It prints one table with the C library's allocator and, when they were built, one with the
service program's allocator (bench_backup_mimalloc, bench_backup_memory_mimalloc), where both
readers allocate through it.

Usage: bench/backup_table.py [build-dir] [extra benchmark arguments...]
On a busy machine, for example:
  bench/backup_table.py build --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
(the rates are then the medians of the repetitions, which run interleaved, and each
repetition's rate is listed after the table).
"""
import json
import os
import subprocess
import sys


def table(bench, memory, extra):
    out = subprocess.run([bench, "--benchmark_format=json", *extra], check=True,
                         capture_output=True, text=True).stdout
    rates, medians, kib, each = {}, {}, {}, {}
    for entry in json.loads(out)["benchmarks"]:
        size, reader = entry["run_name"].split("/")
        size = size.removeprefix("Backup_")
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                medians[(size, reader)] = entry["MB"]
        else:
            rates[(size, reader)] = entry["MB"]
            each.setdefault((size, reader), []).append(entry["MB"])
            kib[size] = entry["KiB_each"]
    # With repetitions, the median of each.
    rates.update(medians)
    sizes = sorted(kib, key=kib.get)

    def peak(reader, size):
        fields = subprocess.run([memory, reader, size], check=True, capture_output=True,
                                text=True).stdout.split()
        return int(fields[5]) / 1024.0

    print("| size | ours MB/s | libical MB/s | ratio | peak MiB ours | peak MiB libical | floor MiB |")
    print("|---|---|---|---|---|---|---|")
    for size in sizes:
        ours, theirs = rates[(size, "Torvik")], rates[(size, "Libical")]
        print(f"| {size} | {ours:.1f} | {theirs:.1f} | {ours / theirs:.2f}x | "
              f"{peak('torvik', size):.1f} | {peak('libical', size):.1f} | {peak('none', size):.1f} |")
    first, last = sizes[0], sizes[-1]
    print(f"\nours at {last} / ours at {first}: "
          f"{rates[(last, 'Torvik')] / rates[(first, 'Torvik')]:.2f}")
    if any(len(rates_) > 1 for rates_ in each.values()):
        # Each repetition's rate, lowest to highest: a shared machine slows some of them down.
        print("\nrepetitions, MB/s lowest to highest:")
        for size in sizes:
            for reader in ("Torvik", "Libical"):
                values = " ".join(f"{value:.0f}" for value in sorted(each[(size, reader)]))
                print(f"  {size} {reader}: {values}")


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    extra = sys.argv[2:]
    print("C library allocator (both readers):\n")
    table(f"{build}/bench/bench_backup", f"{build}/bench/bench_backup_memory", extra)
    bench, memory = f"{build}/bench/bench_backup_mimalloc", f"{build}/bench/bench_backup_memory_mimalloc"
    if os.path.exists(bench) and os.path.exists(memory):
        print("\nThe service program's allocator, mimalloc (both readers):\n")
        table(bench, memory, extra)


if __name__ == "__main__":
    main()
