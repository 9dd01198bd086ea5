"""Installs the quavex package as the README says, into a fresh virtual
environment, and checks that an interpreter there imports the installed
copy (not the build folder's) and decodes a stream exactly.

    check_install.py --cmake CMAKE --build BUILD_DIR --venv VENV_DIR --stream CONFORMANCE_STEM
"""

import argparse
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
samples, rate = quavex.read(sys.argv[2] + ".qvx")
with open(sys.argv[2] + ".pcm", "rb") as f:
    assert samples.tobytes() == f.read()
assert rate == 44100
print("installed quavex", quavex.__version__, "decodes", samples.shape[0], "samples exactly")
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--venv", required=True)
    parser.add_argument("--stream", required=True)
    a = parser.parse_args()

    shutil.rmtree(a.venv, ignore_errors=True)
    # NumPy comes from the system (Debian's python3-numpy); no pip is needed.
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", a.venv], check=True)
    subprocess.run([a.cmake, "--install", a.build, "--component", "python", "--prefix", a.venv], check=True)

    python = os.path.join(a.venv, "bin", "python")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    # From an empty folder, so that nothing nearby is imported instead.
    with tempfile.TemporaryDirectory() as cwd:
        subprocess.run([python, "-c", CHECK, os.path.realpath(a.venv), os.path.abspath(a.stream)], check=True, cwd=cwd, env=env)


if __name__ == "__main__":
    main()
