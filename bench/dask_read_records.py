#!/usr/bin/env python3
"""MB/s of records through zolt.dask.read_records with 1 and 2 workers.

    python3 bench/dask_read_records.py [--build build] [--archives 4] [--mb 16] [--methods cx8,dc8] [--runs 3]

Makes the benchmark's archives with make_bench_archive (EBCDIC customer
records, text lines and a binary mix in turn, as scripts/bench does) in
BUILD/bench-python/, then for 1 and 2 worker processes (LocalCluster, one
thread each) times read_records(paths) with the records' lengths summed per
partition: every record is decoded on a worker and goes through the bag as
an (archive, member, record) tuple; only the sums come back. One process reading the
same archives with zolt.open().all_records() is the reference. MB/s is MiB
of records per second, median of the runs after one warm-up.
"""
import argparse
import logging
import operator
import os
import statistics
import subprocess
import sys
import time


def make_archives(build, count, mb, methods):
    folder = os.path.join(build, "bench-python")
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(count):
        method = methods[i % len(methods)]
        path = os.path.join(folder, f"{method}-{i}-{mb}.zlt")
        if not os.path.exists(path):
            subprocess.run([os.path.join(build, "tools", "make_bench_archive"), method, "none", str(mb), path, "4"],
                           check=True, env=dict(os.environ, MIX="1"))
        paths.append(path)
    return paths


def single_process(paths):
    import zolt
    total = 0
    for path in paths:
        with zolt.open(path) as a:
            total += sum(map(len, map(operator.itemgetter(1), a.all_records())))
    return total


def median_seconds(run, runs, settle=lambda: None):
    run()  # warm-up: worker imports, page cache
    times, result = [], None
    for _ in range(runs):
        settle()
        started = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - started)
    return statistics.median(times), result


def record_bytes(partition):
    """Bytes of the records of one partition, counted without a Python call
    per record, so that the figure is read_records' and not the counting's."""
    return [sum(map(len, map(operator.itemgetter(2), partition)))]


def forget_results(client):
    """Waits until the scheduler has let go of the last run's tasks, so that
    the next run computes them again instead of finding them in memory."""
    while client.run_on_scheduler(lambda dask_scheduler: len(dask_scheduler.tasks)) > 0:
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--archives", type=int, default=4)
    parser.add_argument("--mb", type=int, default=16, help="MiB of records per archive")
    parser.add_argument("--methods", default="cx8,dc8")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    sys.path.insert(0, os.path.join(build, "python"))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [os.path.join(build, "python"),
                                                             os.environ.get("PYTHONPATH")]))
    from distributed import Client, LocalCluster
    import zolt.dask

    paths = make_archives(build, args.archives, args.mb, args.methods.split(","))
    archive_mib = sum(os.path.getsize(p) for p in paths) / 2**20

    seconds, total = median_seconds(lambda: single_process(paths), args.runs)
    rows = [("1 process, no Dask", seconds, total)]
    for workers in (1, 2):
        with LocalCluster(n_workers=workers, threads_per_worker=1, dashboard_address=None,
                          silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
            bag = zolt.dask.read_records(paths).map_partitions(record_bytes).sum()
            seconds, got = median_seconds(bag.compute, args.runs, lambda: forget_results(client))
            assert got == total, (got, total)
            rows.append((f"read_records, {workers} worker{'s' if workers > 1 else ''}", seconds, got))

    print(f"{len(paths)} archives ({args.methods}), {total / 2**20:.1f} MiB of records, "
          f"{archive_mib:.1f} MiB of archives, median of {args.runs} runs")
    print("| path | seconds | MB/s of records |")
    print("|---|---|---|")
    for name, seconds, got in rows:
        print(f"| {name} | {seconds:.2f} | {got / 2**20 / seconds:.1f} |")


if __name__ == "__main__":
    main()
