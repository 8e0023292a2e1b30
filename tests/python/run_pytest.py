"""Runs pytest on a test folder with private HOME, XDG and temporary folders, optionally
after installing a Python project into a fresh virtual environment (offline, as
`pip install --no-index PROJECT`), and treats "no tests collected" as a failure.

    run_pytest.py [--install PROJECT [--no-site-packages]] TESTS [pytest arguments...]

The environment sees the system's packages, or with --no-site-packages none at all (a plain
`python -m venv`: pip, and no wheel); pytest then comes from the folder DRW_PYTEST_PATH names,
through links to pytest's own packages only, so that numpy, Pillow and Dask stay out of reach.
TESTS is the folder of the tests; arguments ending in .py name test files in it (without any,
the whole folder runs).
"""

import os
import shutil
import subprocess
import sys
import tempfile


# pytest and what it imports, by top-level name.
PYTEST_PACKAGES = ("pytest", "_pytest", "py.py", "pluggy", "iniconfig", "packaging", "attr",
                   "attrs", "exceptiongroup", "tomli")


def test_runner(folder):
    """A folder of links to pytest's packages in DRW_PYTEST_PATH, for PYTHONPATH."""
    origin = os.environ.get("DRW_PYTEST_PATH")
    if not origin:
        raise SystemExit("--no-site-packages needs DRW_PYTEST_PATH: the folder holding pytest")
    os.makedirs(folder)
    for name in PYTEST_PACKAGES:
        if os.path.exists(os.path.join(origin, name)):
            os.symlink(os.path.join(origin, name), os.path.join(folder, name))
    return folder


def main(argv):
    install = None
    site_packages = True
    if argv[:1] == ["--install"]:
        install, argv = argv[1], argv[2:]
        if argv[:1] == ["--no-site-packages"]:
            site_packages, argv = False, argv[1:]
    tests = os.path.abspath(argv[0])
    pytest_args = [os.path.join(tests, a) if a.endswith(".py") else a for a in argv[1:]]
    if not any(a.endswith(".py") for a in argv[1:]):
        pytest_args.append(tests)
    work = tempfile.mkdtemp(prefix="drw-pytest-")
    try:
        env = dict(os.environ)
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data"),
                          ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp")):
            path = os.path.join(work, sub)
            os.makedirs(path, mode=0o700)
            env[name] = path
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        env["PIP_NO_CACHE_DIR"] = "1"
        env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
        python = sys.executable
        if install:
            # Built from a copy of the project and the CMakeLists.txt above it, which holds the
            # version: nothing is written beside the sources.
            source = os.path.join(work, "source")
            project = os.path.join(source, os.path.basename(os.path.abspath(install)))
            shutil.copytree(install, project, ignore=shutil.ignore_patterns(
                "tests", "build", "*.egg-info", "__pycache__"))
            shutil.copy(os.path.join(os.path.dirname(os.path.abspath(install)),
                                     "CMakeLists.txt"), source)
            venv = os.path.join(work, "venv")
            subprocess.run([python, "-m", "venv"] + (["--system-site-packages"] if
                                                      site_packages else []) + [venv],
                           check=True, env=env)
            python = os.path.join(venv, "bin", "python")
            subprocess.run([python, "-m", "pip", "install", "--no-index", "--quiet", project],
                           check=True, env=env)
            if not site_packages:
                env["PYTHONPATH"] = test_runner(os.path.join(work, "runner"))
        # Outside the source tree, so that the installed module is the one imported.
        result = subprocess.run(
            [python, "-m", "pytest", "-p", "no:cacheprovider", "--rootdir", tests,
             "--basetemp", os.path.join(work, "pytest")] + pytest_args,
            env=env, cwd=work)
        if result.returncode == 5:
            print("pytest collected no tests", file=sys.stderr)
            return 1
        return result.returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
