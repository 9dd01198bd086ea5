"""pip install --no-build-isolation . from the top folder: the Python
package, built as python/setup.py builds it."""

import runpy

runpy.run_path("python/setup.py", run_name="__main__")
