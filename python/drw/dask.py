"""Batches on a Dask cluster: the same records as drw.convert, from many processes or many
machines.

    from dask.distributed import Client, LocalCluster
    import drw.dask
    with LocalCluster() as cluster, Client(cluster) as client:
        results = drw.dask.convert(paths, "out", "svg", client=client)

Each task opens its files itself, by name, on the worker, so the paths and the output folder
must be the same on every machine (a shared file system); only names and records travel.
With client=None the current client is used (distributed.get_client()), or, without one, the
default scheduler of dask.bag. Needs Dask (and, for a client, distributed); this module
imports them only when it is used.
"""

from __future__ import annotations

from typing import Any, Iterable, List, Optional

from . import _batch
from ._batch import Result
from ._errors import Status

__all__ = ["convert"]


def _chunks(jobs, count):
    size = max(1, -(-len(jobs) // count))
    return [jobs[i: i + size] for i in range(0, len(jobs), size)]


def _client(client):
    if client is not None:
        return client
    try:
        from distributed import get_client
    except ImportError:
        return None
    try:
        return get_client()
    except ValueError:  # no client in this process
        return None


def _worker_count(client) -> int:
    try:
        return max(1, sum(client.nthreads().values()))
    except Exception:  # a client that cannot say: one task a file is still right
        return 1


def convert(paths: Iterable[Any], output_dir: Any, format: str, client: Any = None,
            tasks_per_worker: int = 4, **options: Any) -> List[Result]:
    """drw.convert on a Dask cluster: one Result a file, in the order given, never an
    exception for a file that fails, nor for a task whose worker was lost (its files are
    then records saying so).

    The files go to tasks in groups, about `tasks_per_worker` groups for each thread of the
    cluster, so that the scheduler's cost per task stays small beside the work. options as
    for drw.convert."""
    _batch.check_options(options)
    jobs = _batch.plan(paths, output_dir, format)
    _batch.prepare_folder(output_dir)
    if not jobs:
        return []
    client = _client(client)
    if client is None:
        import dask.bag

        bag = dask.bag.from_sequence(jobs, npartitions=min(len(jobs), 4 * _batch.processor_count()))
        return list(bag.map(_batch.convert_one, format, options).compute())

    groups = _chunks(jobs, _worker_count(client) * max(1, int(tasks_per_worker)))
    futures = client.map(_batch.convert_many, groups, format=format, options=options,
                         pure=False)
    results: List[Result] = []
    for group, future in zip(groups, futures):
        try:
            results.extend(future.result())
        except Exception as error:  # the task failed as a whole: its worker died, for one
            what = "%s: %s" % (type(error).__name__, error)
            results.extend(Result(job.path, None, False, Status.INTERNAL,
                                  "%s: not converted: %s" % (job.path, what)) for job in group)
    return results

