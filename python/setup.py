"""Builds the quavex package with pip: setuptools drives the project's
CMake build of the extension (`pip install --no-build-isolation ./python`,
or the top folder, `pip wheel` for a wheel).

The CMake build goes into a folder of its own, kept between builds so that
a second one only relinks: QUAVEX_PIP_BUILD_DIR, or a folder in the
system's temporary directory named after the source tree. Nothing is
written into the source tree. CMAKE names the cmake program, and
CMAKE_BUILD_PARALLEL_LEVEL the build's jobs, as for cmake itself.
"""

import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(quavex VERSION ([0-9.]+)", text).group(1)


def work_dir():
    given = os.environ.get("QUAVEX_PIP_BUILD_DIR")
    if given:
        return pathlib.Path(given).resolve()
    tag = hashlib.sha256(str(ROOT).encode()).hexdigest()[:12]
    return pathlib.Path(tempfile.gettempdir()) / f"quavex-pip-{tag}"


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """The extension from the project's CMake build, for this interpreter."""

    def build_extension(self, ext):
        cmake = os.environ.get("CMAKE", "cmake")
        build = work_dir() / "cmake"
        configure = [cmake, "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DQUAVEX_BUILD_PYTHON=ON", "-DQUAVEX_BUILD_TESTS=OFF", "-DQUAVEX_BUILD_GST=OFF",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run([cmake, "--build", str(build), "--target", "quavex_python"], check=True)
        built = sorted((build / "python" / "quavex").glob("_quavex*.so"))
        if not built:
            raise RuntimeError(f"the CMake build made no extension in {build / 'python' / 'quavex'}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


# Paths relative to the folder setup() runs in: python/ or the top folder.
package = os.path.relpath(HERE / "quavex", os.getcwd())
setup(
    name="quavex",
    version=project_version(),
    description="Reads QVX audio streams into NumPy arrays",
    license="BSD-3-Clause",
    packages=["quavex"],
    package_dir={"quavex": package},
    package_data={"quavex": ["__init__.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("quavex._quavex")],
    cmdclass={"build_ext": CMakeBuild},
    install_requires=["numpy"],
    python_requires=">=3.8",
    zip_safe=False,
    options={
        "build": {"build_base": str(work_dir() / "setuptools")},
        "egg_info": {"egg_base": str(work_dir())},
    },
)
