import os
import pathlib
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "support"))

EXAMPLES = sorted((ROOT / "examples").glob("*.drw"))
CRASHERS = sorted((ROOT / "tests" / "crashers").glob("*.drw"))


def pytest_configure(config):
    config.addinivalue_line("markers", "sweep: long sweeps, run in the full test run only")


@pytest.fixture
def drwtool():
    """The drwtool of the same build as the library, from DRWTOOL."""
    path = os.environ.get("DRWTOOL")
    if not path:
        pytest.skip("DRWTOOL names no drwtool")
    return path


def library_folder():
    """The folder of the libdrw under test (DRW_LIBRARY's, else the loaded one's)."""
    named = os.environ.get("DRW_LIBRARY")
    if named:
        return pathlib.Path(named).resolve().parent
    import drw._lib
    return pathlib.Path(drw._lib.library()._name).resolve().parent
