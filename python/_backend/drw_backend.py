"""The build backend of the drw package: builds its wheel and source archive with the standard
library alone, so that `pip install ./python` works offline in any virtual environment, with
or without system site packages, and needs neither setuptools nor wheel.

The package is pure Python; the version is the project's one version, read from the
`project(drw VERSION ...)` line of the CMakeLists.txt above this folder, or from PKG-INFO in a
source archive this backend made.
"""

import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NAME = "drw"
TAG = "py3-none-any"
SUMMARY = "Read, render and convert DRW vector drawings (over libdrw, through ctypes)"
REQUIRES_PYTHON = ">=3.9"


def project_version():
    cmake = os.path.join(os.path.dirname(HERE), "CMakeLists.txt")
    if os.path.exists(cmake):
        with open(cmake, encoding="utf-8") as source:
            found = re.search(r"project\(\s*drw\s+VERSION\s+([0-9][0-9.]*)", source.read())
        if found:
            return found.group(1)
    pkg_info = os.path.join(HERE, "PKG-INFO")
    if os.path.exists(pkg_info):
        with open(pkg_info, encoding="utf-8") as source:
            found = re.search(r"^Version: (\S+)$", source.read(), re.M)
        if found:
            return found.group(1)
    raise RuntimeError("no version: neither ../CMakeLists.txt nor PKG-INFO names one")


def metadata(version):
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as readme:
        description = readme.read()
    return (
        "Metadata-Version: 2.1\n"
        f"Name: {NAME}\n"
        f"Version: {version}\n"
        f"Summary: {SUMMARY}\n"
        f"Requires-Python: {REQUIRES_PYTHON}\n"
        "Provides-Extra: dask\n"
        "Provides-Extra: numpy\n"
        "Description-Content-Type: text/markdown\n"
        "\n" + description
    )


def package_files():
    """(path inside the package tree, path on disk) of every file the wheel carries."""
    root = os.path.join(HERE, NAME)
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if f != "__pycache__")
        for name in sorted(files):
            if name.endswith((".pyc", ".pyo")):
                continue
            disk = os.path.join(folder, name)
            yield os.path.relpath(disk, HERE).replace(os.sep, "/"), disk


def _digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def _write_wheel(wheel_directory, entries, version):
    dist_info = f"{NAME}-{version}.dist-info"
    entries = list(entries) + [
        (f"{dist_info}/METADATA", metadata(version).encode("utf-8")),
        (f"{dist_info}/WHEEL", (
            "Wheel-Version: 1.0\n"
            "Generator: drw_backend\n"
            "Root-Is-Purelib: true\n"
            f"Tag: {TAG}\n").encode("ascii")),
        (f"{dist_info}/top_level.txt", f"{NAME}\n".encode("ascii")),
    ]
    record = "".join(f"{path},{_digest(data)},{len(data)}\n" for path, data in entries)
    record += f"{dist_info}/RECORD,,\n"
    entries.append((f"{dist_info}/RECORD", record.encode("utf-8")))
    filename = f"{NAME}-{version}-{TAG}.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, filename), "w",
                         zipfile.ZIP_DEFLATED) as wheel:
        for path, data in entries:
            info = zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    return filename


def _read(disk):
    with open(disk, "rb") as source:
        return source.read()


# ---- PEP 517 ----

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = project_version()
    return _write_wheel(wheel_directory,
                        [(path, _read(disk)) for path, disk in package_files()], version)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # A path file that puts this folder on sys.path: the sources are imported where they are.
    version = project_version()
    return _write_wheel(wheel_directory, [(f"_{NAME}_editable.pth", (HERE + "\n").encode())],
                        version)


def build_sdist(sdist_directory, config_settings=None):
    version = project_version()
    base = f"{NAME}-{version}"
    filename = base + ".tar.gz"
    files = [("pyproject.toml", os.path.join(HERE, "pyproject.toml")),
             ("README.md", os.path.join(HERE, "README.md")),
             ("_backend/drw_backend.py", os.path.abspath(__file__))]
    files += list(package_files())
    with tarfile.open(os.path.join(sdist_directory, filename), "w:gz",
                      format=tarfile.PAX_FORMAT) as archive:
        for path, disk in files:
            archive.add(disk, arcname=f"{base}/{path}", recursive=False)
        data = metadata(version).encode("utf-8")
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        info.size = len(data)
        info.mode = 0o644
        archive.addfile(info, io.BytesIO(data))
    return filename
