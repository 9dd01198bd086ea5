"""A real client: audioread (and the libraries built on it) reading a QVX
stream through its GStreamer backend, which finds the quavexdec element."""

import json
import os
import subprocess
import sys

import pytest

from conftest import expected_pcm, stream_path

# Run in an interpreter of its own: GStreamer reads its plug-in path when
# audioread's backend is imported.
CLIENT = """
import json, sys
import audioread
from audioread import gstdec
with audioread.audio_open(sys.argv[1], backends=[gstdec.GstAudioFile]) as f:
    facts = {"backend": type(f).__name__, "samplerate": f.samplerate, "channels": f.channels, "duration": f.duration}
    data = b"".join(bytes(block) for block in f)
with open(sys.argv[2], "wb") as out:
    out.write(data)
print(json.dumps(facts))
"""


def client_missing():
    try:
        import audioread  # noqa: F401
        import gi

        gi.require_version("Gst", "1.0")
    except (ImportError, ValueError) as error:
        return f"audioread's GStreamer backend cannot be imported ({error}; Debian: python3-audioread python3-gi)"
    if not os.environ.get("QUAVEX_GST_PLUGIN_DIR"):
        return "QUAVEX_GST_PLUGIN_DIR names no built GStreamer element (set by ctest when the plug-in is built)"
    return None


@pytest.mark.skipif(client_missing() is not None, reason=str(client_missing()))
@pytest.mark.parametrize("name", ["s01_v7_ms", "s09_v6_blocks", "s12_v7_two_tags"])
def test_audioread_reads_a_stream_through_the_element(tmp_path, name):
    env = dict(os.environ, GST_PLUGIN_PATH=os.environ["QUAVEX_GST_PLUGIN_DIR"], GST_REGISTRY_FORK="no",
               GST_REGISTRY=os.environ.get("QUAVEX_GST_REGISTRY", str(tmp_path / "registry.bin")))
    out = tmp_path / "pcm"
    done = subprocess.run([sys.executable, "-c", CLIENT, str(stream_path(name)), str(out)], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    facts = json.loads(done.stdout)
    expected = expected_pcm(name)
    assert facts["backend"] == "GstAudioFile"
    assert (facts["samplerate"], facts["channels"]) == (44100, 2)
    assert abs(facts["duration"] - len(expected) / 44100) < 1e-6
    assert out.read_bytes() == expected.tobytes()
