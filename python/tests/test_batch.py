"""Batches: drw.convert, python -m drw and drw.dask.convert give one record a file, in the
order given, and never stop at a damaged file."""

import json
import os
import shutil
import subprocess
import sys

import pytest

import drw
from conftest import EXAMPLES

SIGNATURES = {"png": b"\x89PNG", "pdf": b"%PDF", "svg": b"<", "drw": b"\x01\xff"}


def damaged_batch(folder):
    """The examples with damaged files between them: [(path, fails)]."""
    folder.mkdir(exist_ok=True)
    batch = []
    for index, example in enumerate(EXAMPLES):
        good = folder / example.name
        shutil.copy(example, good)
        batch.append((good, False))
        cut = folder / ("cut-%d.drw" % index)
        cut.write_bytes(example.read_bytes()[: 40 + 97 * index])
        batch.append((cut, True))
    (folder / "empty.drw").write_bytes(b"")
    (folder / "text.drw").write_text("not a drawing\n")
    (folder / "a folder.drw").mkdir()
    batch += [(folder / "empty.drw", True), (folder / "text.drw", True),
              (folder / "missing.drw", True), (folder / "a folder.drw", True)]
    return batch


def check_records(results, batch, out, fmt):
    assert [r.path for r in results] == [str(p) for p, _ in batch]
    for result, (path, fails) in zip(results, batch):
        assert isinstance(result, drw.Result)
        assert result.ok is not fails, result
        if fails:
            assert result.output is None and result.status != drw.Status.OK
            assert path.name in result.message
            assert not (out / (path.stem + "." + fmt)).exists()
        else:
            assert result.status == drw.Status.OK and result.message == ""
            assert result.output == str(out / (path.stem + "." + fmt))
            assert open(result.output, "rb").read().startswith(SIGNATURES[fmt])
    assert sorted(os.listdir(out)) == sorted(
        p.stem + "." + fmt for p, fails in batch if not fails)


@pytest.mark.parametrize("fmt", sorted(SIGNATURES))
@pytest.mark.parametrize("workers", [1, 4])
@pytest.mark.filterwarnings("ignore::drw.SaveWarning")
def test_convert_gives_a_record_a_file(fmt, workers, tmp_path):
    batch = damaged_batch(tmp_path / "in")
    out = tmp_path / "out"
    results = drw.convert([p for p, _ in batch], out, fmt, workers=workers)
    check_records(results, batch, out, fmt)


def test_statuses_say_what_was_wrong(tmp_path):
    batch = damaged_batch(tmp_path / "in")
    results = {os.path.basename(r.path): r for r in
               drw.convert([p for p, _ in batch], tmp_path / "out", "svg")}
    assert results["missing.drw"].status == drw.Status.OPEN
    assert results["a folder.drw"].status == drw.Status.OPEN
    assert results["empty.drw"].status == drw.Status.NOT_DRW
    assert results["text.drw"].status == drw.Status.NOT_DRW


def test_outputs_shared_or_over_an_input_are_refused_before_anything_is_written(tmp_path):
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    first = tmp_path / "a" / "plan.drw"
    second = tmp_path / "b" / "plan.drw"
    shutil.copy(EXAMPLES[0], first)
    shutil.copy(EXAMPLES[1], second)
    before = second.read_bytes()
    # a/plan.drw converts to b/plan.drw, which is the next input
    results = drw.convert([first, second], tmp_path / "b", "drw")
    assert [r.ok for r in results] == [False, False]
    assert "is an input of the batch" in results[0].message
    assert second.read_bytes() == before
    results = drw.convert([first, second], tmp_path / "out", "svg")
    assert [r.ok for r in results] == [True, False]
    assert "the output of" in results[1].message and str(first) in results[1].message


@pytest.mark.parametrize("call,error", [
    (lambda t: drw.convert([EXAMPLES[0]], t, "gif"), ValueError),
    (lambda t: drw.convert([EXAMPLES[0]], t, "png", workers=0), ValueError),
    (lambda t: drw.convert([EXAMPLES[0]], t, "png", colour="red"), TypeError),
    (lambda t: (t / "x").write_bytes(b"") or drw.convert([EXAMPLES[0]], t / "x", "png"),
     NotADirectoryError),
], ids=["unknown format", "no workers", "unknown option", "output folder is a file"])
def test_batch_arguments_are_checked_first(call, error, tmp_path):
    with pytest.raises(error):
        call(tmp_path)


def test_options_reach_every_file(tmp_path):
    results = drw.convert(EXAMPLES, tmp_path, "png", width=50, height=50, background="none")
    assert all(r.ok for r in results)
    for result in results:
        data = open(result.output, "rb").read()
        assert max(int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")) == 50


# ---- python -m drw ----

def run_module(args, cwd):
    return subprocess.run([sys.executable, "-m", "drw"] + [str(a) for a in args],
                          capture_output=True, text=True, cwd=cwd)


@pytest.mark.parametrize("command,fmt", [("convert", "svg"), ("convert", "pdf"),
                                         ("render", "png")])
def test_the_command_line_prints_a_json_record_a_file(command, fmt, tmp_path):
    batch = damaged_batch(tmp_path / "in")
    out = tmp_path / "out"
    args = [command, "--output-dir", out, "-j", "3"] + (["-f", fmt] if command == "convert"
                                                         else [])
    result = run_module(args + [p for p, _ in batch], tmp_path)
    assert result.returncode == 1, result.stderr
    records = [json.loads(line) for line in result.stdout.splitlines()]
    check_records([drw.Result(r["path"], r["output"], r["ok"], drw.Status[r["status"]],
                              r["message"]) for r in records], batch, out, fmt)
    assert set(records[0]) == {"path", "output", "ok", "status", "message"}


def test_the_command_line_succeeds_when_every_file_does(tmp_path):
    result = run_module(["render", "--output-dir", tmp_path, "-w", "40", "-b", "#102030"]
                        + EXAMPLES, tmp_path)
    assert result.returncode == 0, result.stderr
    assert all(json.loads(line)["ok"] for line in result.stdout.splitlines())


@pytest.mark.parametrize("args", [
    ["convert", "--output-dir", "out", "x.drw"],           # no format
    ["render", "-f", "svg", "--output-dir", "out", "x.drw"],
    ["convert", "-f", "png", "x.drw"],                      # no folder
    ["convert", "-f", "png", "--output-dir", "out", "-w", "0", "x.drw"],
    ["dump", "--output-dir", "out", "x.drw"],
], ids=["no format", "render to svg", "no folder", "zero width", "unknown command"])
def test_command_line_usage_errors(args, tmp_path):
    result = run_module(args, tmp_path)
    assert result.returncode == 2 and result.stdout == ""
    assert not (tmp_path / "out").exists()


# ---- Dask ----

@pytest.fixture(scope="module")
def local_cluster():
    distributed = pytest.importorskip("distributed")
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, host="127.0.0.1")
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()


@pytest.mark.parametrize("fmt", ["svg", "png"])
@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_dask_convert_on_a_local_cluster(fmt, local_cluster, tmp_path):
    import drw.dask
    batch = damaged_batch(tmp_path / "in")
    results = drw.dask.convert([p for p, _ in batch], tmp_path / "out", fmt,
                               client=local_cluster)
    check_records(results, batch, tmp_path / "out", fmt)


def test_dask_convert_with_the_current_client(local_cluster, tmp_path):
    import drw.dask
    batch = damaged_batch(tmp_path / "in")
    results = drw.dask.convert([p for p, _ in batch], tmp_path / "out", "svg")
    check_records(results, batch, tmp_path / "out", "svg")


def test_dask_convert_without_a_client_uses_dask_bag(tmp_path):
    pytest.importorskip("dask.bag")
    import drw.dask
    code = ("import sys, drw.dask\n"
            "r = drw.dask.convert(sys.argv[2:], sys.argv[1], 'svg')\n"
            "print(' '.join(str(x.ok) for x in r))\n")
    batch = damaged_batch(tmp_path / "in")
    result = subprocess.run([sys.executable, "-c", code, str(tmp_path / "out")]
                            + [str(p) for p, _ in batch], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == [str(not fails) for _, fails in batch]


def test_a_task_whose_worker_dies_is_a_record_not_an_exception(tmp_path):
    import drw.dask

    class Lost:
        """A client whose every task fails as a lost worker's does."""

        def nthreads(self):
            return {"w": 2}

        def map(self, function, groups, **kwargs):
            return [Failed() for _ in groups]

    class Failed:
        status = "error"

        def result(self):
            raise RuntimeError("worker lost")

    results = drw.dask.convert(EXAMPLES, tmp_path / "out", "svg", client=Lost())
    assert [r.ok for r in results] == [False] * len(EXAMPLES)
    assert all("worker lost" in r.message for r in results)


def test_the_records_are_drwtools_report(drwtool, tmp_path):
    batch = damaged_batch(tmp_path / "in")
    files = [str(p) for p, _ in batch]
    subprocess.run([drwtool, "convert", "-f", "svg", "--output-dir", str(tmp_path / "tool"),
                    "--report", str(tmp_path / "report.json")] + files, capture_output=True)
    tool = [json.loads(line) for line in (tmp_path / "report.json").read_text().splitlines()]
    ours = [r.as_dict() for r in drw.convert(files, tmp_path / "module", "svg")]

    def key(record):
        output = record["output"] and os.path.basename(record["output"])
        return (record["path"], output, record["ok"], record["status"])

    assert set(tool[0]) == set(ours[0])
    assert sorted(map(key, tool)) == sorted(map(key, ours))
