"""Installs the quavex package as the README says, into fresh virtual
environments, and checks that an interpreter there imports the installed
copy (not the build folder's) and decodes a stream exactly.

    check_install.py --cmake CMAKE --build BUILD_DIR --venv VENV_DIR --stream CONFORMANCE_STEM
        cmake --install BUILD_DIR --component python --prefix VENV_DIR
    check_install.py --pip SOURCE_DIR --cmake CMAKE --venv VENV_DIR --stream CONFORMANCE_STEM
        pip install --no-build-isolation SOURCE_DIR into VENV_DIR, then pip wheel
        and the wheel installed into a second environment, VENV_DIR-wheel
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

CHECK = """
import sys, quavex
assert quavex.__file__.startswith(sys.argv[1]), quavex.__file__
import os
here = os.path.dirname(quavex.__file__)
for name in ("__init__.pyi", "py.typed"):
    assert os.path.exists(os.path.join(here, name)), name
samples, rate = quavex.read(sys.argv[2] + ".qvx", dtype="int16")
with open(sys.argv[2] + ".pcm", "rb") as f:
    expected = f.read()
assert samples.tobytes() == expected
assert rate == 44100
with quavex.QvxFile(sys.argv[2] + ".qvx") as f:
    f.seek(-1000, quavex.SEEK_END)
    assert f.read(dtype="int16").tobytes() == expected[-4000:]
print("installed quavex", quavex.__version__, "decodes", samples.shape[0], "samples exactly")
"""


def run_check(venv, stream):
    python = os.path.join(venv, "bin", "python")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    # From an empty folder, so that nothing nearby is imported instead.
    with tempfile.TemporaryDirectory() as cwd:
        subprocess.run([python, "-c", CHECK, os.path.realpath(venv), os.path.abspath(stream)], check=True, cwd=cwd, env=env)


def make_venv(path, with_pip):
    shutil.rmtree(path, ignore_errors=True)
    # NumPy comes from the system (Debian's python3-numpy).
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", path] + ([] if with_pip else ["--without-pip"]),
                   check=True)


def pip(venv, *arguments, env):
    # Offline, from Debian's setuptools: no index, no build isolation, no cache.
    subprocess.run([os.path.join(venv, "bin", "python"), "-m", "pip", *arguments, "--no-index", "--no-cache-dir",
                    "--disable-pip-version-check", "--no-build-isolation"], check=True, env=env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build")
    parser.add_argument("--pip", metavar="SOURCE_DIR")
    parser.add_argument("--venv", required=True)
    parser.add_argument("--stream", required=True)
    a = parser.parse_args()

    if not a.pip:
        make_venv(a.venv, with_pip=False)
        subprocess.run([a.cmake, "--install", a.build, "--component", "python", "--prefix", a.venv], check=True)
        run_check(a.venv, a.stream)
        return

    env = dict(os.environ, CMAKE=a.cmake, QUAVEX_PIP_BUILD_DIR=a.venv + "-build")
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "6")
    make_venv(a.venv, with_pip=True)
    pip(a.venv, "install", a.pip, env=env)
    run_check(a.venv, a.stream)

    wheels = a.venv + "-wheels"
    shutil.rmtree(wheels, ignore_errors=True)
    pip(a.venv, "wheel", "--no-deps", "-w", wheels, a.pip, env=env)
    (wheel,) = glob.glob(os.path.join(wheels, "quavex-*.whl"))
    other = a.venv + "-wheel"
    make_venv(other, with_pip=True)
    pip(other, "install", "--no-deps", wheel, env=env)
    run_check(other, a.stream)


if __name__ == "__main__":
    main()
