"""Where the module finds libdrw."""

import os
import subprocess
import sys


def import_with(library, tmp_path):
    env = dict(os.environ, DRW_LIBRARY=str(library))
    return subprocess.run([sys.executable, "-c", "import drw; print(drw.library_version())"],
                          env=env, capture_output=True, text=True, cwd=tmp_path)


def test_the_library_the_environment_names_is_loaded(tmp_path):
    result = import_with(os.environ["DRW_LIBRARY"], tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip().count(".") == 2


def test_a_missing_library_fails_the_import_saying_how_to_name_it(tmp_path):
    result = import_with(tmp_path / "libdrw.so.1", tmp_path)
    assert result.returncode != 0
    assert "ImportError" in result.stderr and "DRW_LIBRARY" in result.stderr
