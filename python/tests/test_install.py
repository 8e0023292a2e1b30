"""Installed as a user installs it: `cmake --install` puts the module under the prefix, where it
finds the prefix's libdrw with no environment variable, also once the tree is copied
elsewhere; pip's --prefix install beside it finds the same library. Needs the build folder
(DRW_BUILD_DIR) and cmake (CMAKE_COMMAND)."""

import os
import shutil
import subprocess
import sys

import pytest

from conftest import EXAMPLES, ROOT

PROBE = ("import drw, drw._lib, importlib.metadata as m\n"
         "d = drw.open(%r)\n"
         "print(drw._lib.library()._name)\n"
         "print(drw.__version__, m.version('drw'), len(d.export(format='png')) > 0)\n"
         % str(EXAMPLES[0]))


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DRW_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH", "PYTHONHOME")}
    env.update(extra)
    return env


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    build = os.environ.get("DRW_BUILD_DIR")
    cmake = os.environ.get("CMAKE_COMMAND", "cmake")
    if not build or shutil.which(cmake) is None:
        pytest.skip("DRW_BUILD_DIR names no build folder, or no cmake")
    prefix = tmp_path_factory.mktemp("install") / "prefix"
    subprocess.run([cmake, "--install", build, "--prefix", str(prefix)], check=True,
                   capture_output=True)
    return prefix


def probe(site, cwd):
    result = subprocess.run([sys.executable, "-c", PROBE], capture_output=True, text=True,
                            cwd=cwd, env=clean_env(PYTHONPATH=str(site)))
    assert result.returncode == 0, result.stderr
    return result.stdout.split("\n")


def test_the_installed_module_finds_the_prefix_library_also_when_copied(installed, tmp_path):
    site = installed / "lib" / "python3" / "site-packages"
    assert (site / "drw" / "py.typed").exists()
    library, versions = probe(site, tmp_path)[:2]
    assert library == str(installed / "lib" / "libdrw.so.1")
    copied = tmp_path / "elsewhere"
    shutil.copytree(installed, copied, symlinks=True)
    library, again = probe(copied / "lib" / "python3" / "site-packages", tmp_path)[:2]
    assert library == str(copied / "lib" / "libdrw.so.1")
    version = versions.split()[0]
    assert versions == again == "%s %s True" % (version, version)


def test_pip_install_under_the_prefix_finds_the_prefix_library(installed, tmp_path):
    prefix = tmp_path / "prefix"
    shutil.copytree(installed, prefix, symlinks=True)
    shutil.rmtree(prefix / "lib" / "python3")
    result = subprocess.run(
        # --ignore-installed: a drw installed in this environment stays where it is
        [sys.executable, "-m", "pip", "install", "--no-index", "--ignore-installed",
         "--quiet", "--prefix", str(prefix), str(ROOT / "python")],
        capture_output=True, text=True, cwd=tmp_path, env=clean_env(PIP_NO_CACHE_DIR="1"))
    assert result.returncode == 0, result.stderr
    # Debian's pip puts it under PREFIX/local/lib/pythonX.Y/dist-packages, others under
    # PREFIX/lib/pythonX.Y/site-packages.
    found = [folder for folder, _, files in os.walk(prefix)
             if os.path.basename(folder) == "drw" and "__init__.py" in files]
    assert len(found) == 1, found
    library = probe(os.path.dirname(found[0]), tmp_path)[0]
    assert library == str(prefix / "lib" / "libdrw.so.1")
