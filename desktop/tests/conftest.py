"""The desktop clients' tests share one installed tree per run: the build installed with
cmake --install into a private prefix. HOME and the XDG folders are private (the runner
points them into its temporary folder); the clients see the prefix's share/ first."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "support"))

EXAMPLES = sorted((ROOT / "examples").glob("*.drw"))
REFERENCE_PNG = ROOT / "tests" / "render" / "reference" / "logo.png"
# Generous: the first start of a GTK program or Inkscape in a fresh HOME builds caches.
TIMEOUT = 240


class Installed:
    def __init__(self, prefix):
        self.prefix = prefix
        self.share = prefix / "share"
        self.drwtool = prefix / "bin" / "drwtool"
        loaders = sorted(prefix.glob("lib*/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-drw.so"))
        self.loader = loaders[0] if loaders else None
        self.inkscape_extensions = self.share / "inkscape" / "extensions"
        self.thumbnailer = self.share / "thumbnailers" / "drw.thumbnailer"

    def env(self, **extra):
        """The environment of a client: the prefix's share/ and bin/ before the system's, as
        the README says a desktop needs them."""
        env = dict(os.environ)
        env.pop("LD_LIBRARY_PATH", None)
        env["PATH"] = "%s:%s" % (self.prefix / "bin", env.get("PATH", ""))
        env["XDG_DATA_DIRS"] = "%s:%s" % (self.share, env.get("XDG_DATA_DIRS")
                                          or "/usr/local/share:/usr/share")
        env.update({k: str(v) for k, v in extra.items()})
        return env


def run(command, env, timeout=TIMEOUT, check=True, **kwargs):
    result = subprocess.run([str(c) for c in command], env=env, timeout=timeout,
                            capture_output=True, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError("%s exited with %d\n%s\n%s" % (
            " ".join(map(str, command)), result.returncode,
            result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")))
    return result


@pytest.fixture(scope="session")
def installed(tmp_path_factory):
    build = os.environ.get("DRW_BUILD_DIR")
    if not build:
        pytest.fail("DRW_BUILD_DIR names no build tree to install")
    prefix = tmp_path_factory.mktemp("prefix")
    cmake = os.environ.get("CMAKE_COMMAND") or shutil.which("cmake")
    run([cmake, "--install", build, "--prefix", prefix], env=dict(os.environ))
    tree = Installed(prefix)
    assert tree.drwtool.exists() and tree.loader is not None
    return tree


@pytest.fixture(scope="session")
def mime_database(installed):
    """update-mime-database on the installed share/mime."""
    run(["update-mime-database", installed.share / "mime"], env=installed.env())
    assert (installed.share / "mime" / "image" / "x-drw.xml").exists()
    return installed


@pytest.fixture(scope="session")
def loader_cache(mime_database, tmp_path_factory):
    """gdk-pixbuf-query-loaders run on the installed module into a private cache that also
    holds the system's loaders. gdk-pixbuf chooses a module by the file's type, so the file
    type is installed too."""
    installed = mime_database
    query = shutil.which("gdk-pixbuf-query-loaders")
    if query is None:
        query = subprocess.run(
            ["pkg-config", "--variable=gdk_pixbuf_query_loaders", "gdk-pixbuf-2.0"],
            capture_output=True, text=True).stdout.strip()
    system_dir = subprocess.run(
        ["pkg-config", "--variable=gdk_pixbuf_moduledir", "gdk-pixbuf-2.0"],
        capture_output=True, text=True, check=True).stdout.strip()
    modules = sorted(pathlib.Path(system_dir).glob("*.so")) + [installed.loader]
    cache = tmp_path_factory.mktemp("pixbuf") / "loaders.cache"
    result = run([query] + modules, env=installed.env())
    cache.write_bytes(result.stdout)
    assert str(installed.loader).encode() in result.stdout
    assert b'"image/x-drw"' in result.stdout
    return cache
