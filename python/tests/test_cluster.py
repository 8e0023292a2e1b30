"""A Dask cluster of separate processes on this machine, as one of several machines runs it: a
scheduler and two workers started as the dask-scheduler and dask-worker programs (through
the interpreter under test, which has the module), drw.dask.convert over the examples and
damaged files through a client that knows only the scheduler's address, and every record and
output checked."""

import json
import os
import signal
import subprocess
import sys
import time

import pytest

import drw
from test_batch import check_records, damaged_batch

pytestmark = pytest.mark.sweep


def start(args, log):
    return subprocess.Popen([sys.executable, "-m"] + args, stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True)


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


@pytest.fixture
def cluster(tmp_path):
    distributed = pytest.importorskip("distributed")
    scheduler_file = tmp_path / "scheduler.json"
    log = (tmp_path / "cluster.log").open("w")
    processes = [start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                        "--no-dashboard", "--scheduler-file", str(scheduler_file)], log)]
    try:
        deadline = time.monotonic() + 60
        while not scheduler_file.exists() and time.monotonic() < deadline:
            assert processes[0].poll() is None, (tmp_path / "cluster.log").read_text()
            time.sleep(0.1)
        address = json.loads(scheduler_file.read_text())["address"]
        assert address.startswith("tcp://127.0.0.1:")
        for index in range(2):
            processes.append(start(
                ["distributed.cli.dask_worker", address, "--nworkers", "1", "--nthreads", "2",
                 "--no-dashboard", "--host", "127.0.0.1", "--name", "worker-%d" % index,
                 "--local-directory", str(tmp_path / ("worker-%d" % index))], log))
        client = distributed.Client(address, timeout=60)
        client.wait_for_workers(2, timeout=60)
        yield client, processes
        client.close()
    finally:
        for process in reversed(processes):
            stop(process)
        log.close()


@pytest.mark.parametrize("fmt", ["svg", "png", "drw"])
@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_a_cluster_of_processes_converts_every_file_and_reports_the_damaged(fmt, cluster,
                                                                           tmp_path):
    client, processes = cluster
    import drw.dask
    batch = damaged_batch(tmp_path / "in")
    results = drw.dask.convert([p for p, _ in batch], tmp_path / "out", fmt, client=client)
    check_records(results, batch, tmp_path / "out", fmt)
    # The work was done by the workers' processes, not here.
    workers = {info["name"] for info in client.scheduler_info()["workers"].values()}
    assert workers == {"worker-0", "worker-1"}
    assert all(p.poll() is None for p in processes)
    with drw.open(results[0].output if fmt == "drw" else batch[0][0]) as drawing:
        assert len(drawing.layers) > 0
