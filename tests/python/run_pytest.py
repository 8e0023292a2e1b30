"""Runs pytest on a test folder with private HOME, XDG and temporary folders, optionally
after installing a Python project into a fresh virtual environment (offline, with the
system's packages only), and treats "no tests collected" as a failure.

    run_pytest.py [--install PROJECT] TESTS [pytest arguments...]

TESTS is the folder of the tests; arguments ending in .py name test files in it (without
any, the whole folder runs).
"""

import os
import shutil
import subprocess
import sys
import tempfile


def main(argv):
    install = None
    if argv[:1] == ["--install"]:
        install, argv = argv[1], argv[2:]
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
            # Built from a copy: an in-tree build writes build/ and *.egg-info beside the
            # sources.
            project = os.path.join(work, "project")
            shutil.copytree(install, project, ignore=shutil.ignore_patterns(
                "tests", "build", "*.egg-info", "__pycache__"))
            venv = os.path.join(work, "venv")
            subprocess.run([python, "-m", "venv", "--system-site-packages", venv],
                           check=True, env=env)
            python = os.path.join(venv, "bin", "python")
            subprocess.run([python, "-m", "pip", "install", "--no-build-isolation",
                            "--no-index", "--quiet", project], check=True, env=env)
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
