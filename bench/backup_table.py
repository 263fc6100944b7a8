#!/usr/bin/env python3
"""Runs the backup benchmark and the memory driver and prints one table: for each size the
throughput of the backup conversion and of libical on the same texts (MB/s, from one run),
their ratio, and the peak resident memory of one conversion of the size (a process of its
own per size and reader, getrusage), with the floor of a process that only made the text.

Usage: bench/backup_table.py [build-dir] [extra benchmark arguments...]
On a busy machine, for example:
  bench/backup_table.py build --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
(the rates are then the medians of the repetitions, which run interleaved).
"""
import json
import subprocess
import sys


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    extra = sys.argv[2:]
    bench = f"{build}/bench/bench_backup"
    memory = f"{build}/bench/bench_backup_memory"
    out = subprocess.run([bench, "--benchmark_format=json", *extra], check=True,
                         capture_output=True, text=True).stdout
    rates = {}
    medians = {}
    for entry in json.loads(out)["benchmarks"]:
        size, reader = entry["run_name"].split("/")
        size = size.removeprefix("Backup_")
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                medians[(size, reader)] = entry["MB"]
        else:
            rates[(size, reader)] = entry["MB"]
    # With repetitions, the median of each.
    rates.update(medians)
    kib = {}
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("run_type") != "aggregate":
            kib[entry["run_name"].split("/")[0].removeprefix("Backup_")] = entry["KiB_each"]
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


if __name__ == "__main__":
    main()
