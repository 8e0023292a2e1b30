"""Batch throughput: the same batch of small and mixed drawings (the examples, copied, with
damaged files among them) converted by drwtool's batch, by drw.convert's threads, by a
multiprocessing pool over the module, and by drw.dask.convert on a LocalCluster, all with the
same number of workers, in one run.

    DRW_LIBRARY=build/release/lib/libdrw.so.1 PYTHONPATH=python \\
        python3 bench/batch_throughput.py --drwtool build/release/bin/drwtool [--files 2000]
        [--workers N] [--formats svg,png] [--repeat 3]

Prints files a second for each way (the best of the repeats, and the median) and each way's
rate beside drwtool's. The LocalCluster is started before the clock runs (its start-up time is
printed apart): a cluster serves many batches.
"""

import argparse
import multiprocessing
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(os.path.dirname(HERE), "examples")


def make_batch(folder, count, damaged_share):
    """`count` files in `folder`: the examples in turn, every n-th one cut short or with a
    byte changed so that it is refused."""
    examples = sorted(os.path.join(EXAMPLES, n) for n in os.listdir(EXAMPLES)
                      if n.endswith(".drw"))
    contents = [open(p, "rb").read() for p in examples]
    every = max(1, round(1 / damaged_share)) if damaged_share > 0 else 0
    paths = []
    damaged = 0
    for index in range(count):
        data = contents[index % len(contents)]
        if every and index % every == every - 1:
            data = data[: 20 + index % 200]  # cut short: refused
            damaged += 1
        path = os.path.join(folder, "drawing-%05d.drw" % index)
        with open(path, "wb") as out:
            out.write(data)
        paths.append(path)
    return paths, damaged


def timed(function):
    start = time.perf_counter()
    outcome = function()
    return time.perf_counter() - start, outcome


def run_drwtool(drwtool, paths, out, fmt, workers):
    result = subprocess.run([drwtool, "convert", "-f", fmt, "--output-dir", out, "-j",
                             str(workers)] + paths, capture_output=True)
    return result.returncode


def _pool_task(job_and_format):
    from drw import _batch
    job, fmt = job_and_format
    return _batch.convert_one(job, fmt, {})


def run_pool(pool, paths, out, fmt, workers):
    from drw import _batch
    jobs = _batch.plan(paths, out, fmt)
    os.makedirs(out, exist_ok=True)
    chunk = max(1, len(jobs) // (workers * 4))
    return pool.map(_pool_task, [(job, fmt) for job in jobs], chunksize=chunk)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--drwtool", required=True)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--damaged", type=float, default=0.06)
    parser.add_argument("--workers", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--formats", default="svg,png")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    import drw
    import drw.dask
    from distributed import Client, LocalCluster

    work = tempfile.mkdtemp(prefix="drw-batch-bench-")
    try:
        source = os.path.join(work, "in")
        os.makedirs(source)
        paths, damaged = make_batch(source, args.files, args.damaged)
        started, cluster = timed(lambda: LocalCluster(
            n_workers=args.workers, threads_per_worker=1, processes=True,
            dashboard_address=None, host="127.0.0.1"))
        client = Client(cluster)
        pool = multiprocessing.get_context("forkserver").Pool(args.workers)
        print("%d files (%d damaged), %d workers, drw %s; LocalCluster started in %.1f s"
              % (len(paths), damaged, args.workers, drw.__version__, started))
        ways = {
            "drwtool batch": lambda out, fmt: run_drwtool(args.drwtool, paths, out, fmt,
                                                          args.workers),
            "drw.convert (threads)": lambda out, fmt: drw.convert(paths, out, fmt,
                                                                  workers=args.workers),
            "multiprocessing pool": lambda out, fmt: run_pool(pool, paths, out, fmt,
                                                              args.workers),
            "drw.dask.convert, LocalCluster": lambda out, fmt: drw.dask.convert(
                paths, out, fmt, client=client),
        }
        print("| format | way | files/s (best) | files/s (median) | × drwtool |")
        print("|---|---|---|---|---|")
        for fmt in args.formats.split(","):
            rates = {name: [] for name in ways}
            for attempt in range(args.repeat):
                for name, way in ways.items():  # in turn, so that drift hits every way alike
                    out = os.path.join(work, "out")
                    shutil.rmtree(out, ignore_errors=True)
                    seconds, outcome = timed(lambda: way(out, fmt))
                    if isinstance(outcome, list):
                        ok = sum(1 for r in outcome if r.ok)
                        assert ok == len(paths) - damaged, (name, ok)
                    rates[name].append(len(paths) / seconds)
            base = max(rates["drwtool batch"])
            for name, found in rates.items():
                print("| %s | %s | %.0f | %.0f | %.2f |" % (
                    fmt, name, max(found), statistics.median(found), max(found) / base))
        pool.close()
        client.close()
        cluster.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
