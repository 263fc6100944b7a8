#!/usr/bin/env python3
"""Runs the backup benchmark and the memory driver and prints one table: for each size the
throughput of the backup conversion and of libical on the same texts (MB/s, from one run),
their ratio, and the peak resident memory of one conversion of the size (a process of its
own per size and reader, getrusage), with the floor of a process that only made the text.

Usage: bench/backup_table.py [build-dir] [extra benchmark arguments...]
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
    for entry in json.loads(out)["benchmarks"]:
        size, reader = entry["name"].split("/")[0].removeprefix("Backup_"), entry["name"].split("/")[1]
        rates[(size, reader)] = entry["MB"]
    sizes = []
    for size, _ in rates:
        if size not in sizes:
            sizes.append(size)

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
