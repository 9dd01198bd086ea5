import importlib.metadata

import quavex


def test_the_distribution_gives_the_module_version_and_the_license():
    meta = importlib.metadata.metadata("quavex")
    assert meta["Name"] == "quavex"
    assert meta["Version"] == quavex.__version__
    assert meta["License"] == "BSD-3-Clause"
