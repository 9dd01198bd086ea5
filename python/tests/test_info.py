"""quavex.info: the fields and figures of `quavex info --json`, from every
kind of source."""

import io
import json
import subprocess

import pytest

import quavex
from conftest import STREAMS, chords, stream_path


def tool_info(tool, path):
    out = subprocess.run([tool, "info", "--json", str(path)], check=True, capture_output=True, text=True).stdout
    (entry,) = json.loads(out)
    return entry


@pytest.mark.parametrize("name", STREAMS)
def test_info_equals_the_tools_json(tool, name):
    path = stream_path(name)
    facts = quavex.info(str(path))
    assert facts.as_dict() == tool_info(tool, path)
    assert facts.frames == facts.samples == len(quavex.read(path, dtype="int16")[0])


@pytest.fixture(scope="module")
def encoded(tmp_path_factory):
    """Streams of every version and a few qualities: CBR and VBR, profiles."""
    folder = tmp_path_factory.mktemp("encoded")
    samples = chords(1.5)
    paths = []
    for version, quality in [(4, 2), (5, 5), (6, 9), (7, 1), (7, 10)]:
        path = folder / f"v{version}q{quality}.qvx"
        quavex.encode(samples, path, quality=quality, version=version)
        paths.append(path)
    return paths


def test_info_of_encoded_streams_equals_the_tools_json(tool, encoded):
    for path in encoded:
        assert quavex.info(path).as_dict() == tool_info(tool, path), path


def test_info_from_bytes_and_file_objects():
    path = stream_path("s12_v7_two_tags")
    facts = quavex.info(path).as_dict()
    assert facts["file"] == str(path)
    assert facts["id3v2Bytes"] == 1011 and facts["id3v1"]
    for source in (path.read_bytes(), io.BytesIO(path.read_bytes()), open(path, "rb")):
        assert quavex.info(source).as_dict() == {**facts, "file": None}


def test_the_tag_texts_from_every_kind_of_source(tool, tmp_path):
    path = tmp_path / "tagged.qvx"
    subprocess.run([tool, "encode", "--generate", "sine", "--seconds", "1", "--id3v2", "--id3v2-version", "3", "--id3v1",
                    "--title", "Ünïcode title", "--artist", "An artist", "--album", "An album", "--year", "2026",
                    "--comment", "A comment", "--genre", "Jazz", "--track", "3/12", str(path)], check=True,
                   capture_output=True)
    expected = tool_info(tool, path)
    assert expected["tags"]["tracknumber"] == "3/12" and expected["tagProblems"] == []
    assert quavex.info(path).as_dict() == expected
    for source in (path, path.read_bytes(), io.BytesIO(path.read_bytes())):
        facts = quavex.info(source)
        assert {name: getattr(facts, name) for name in expected["tags"]} == expected["tags"]
        with quavex.QvxFile(source if not isinstance(source, io.BytesIO) else io.BytesIO(path.read_bytes())) as f:
            assert f.copy_metadata() == expected["tags"]
            assert f.title == "Ünïcode title" and f.license == "" and f.tag_problems == []


def test_tags_read_as_the_tool_reads_them_from_every_kind_of_source(tool, tmp_path):
    # A UTF-16 ID3v2.3 tag whose last frame is damaged (the track comes from
    # the ID3v1 tag), made by the tool's encoder.
    path = tmp_path / "tagged.qvx"
    subprocess.run([tool, "encode", "--generate", "sine", "--seconds", "1", "--title", "Tïtle ☃", "--artist", "Artist",
                    "--track", "7", "--id3v2", "--id3v2-version", "3", "--id3v2-damaged", "--id3v1", str(path)],
                   check=True)
    expected = tool_info(tool, path)
    assert expected["tags"] == {"title": "Tïtle ☃", "artist": "Artist", "tracknumber": "7"}
    assert len(expected["tagProblems"]) == 1 and "damaged" in expected["tagProblems"][0]
    for source in (str(path), path.read_bytes(), io.BytesIO(path.read_bytes()), open(path, "rb")):
        facts = quavex.info(source)
        assert facts.as_dict()["tags"] == expected["tags"]
        assert facts.tag_problems == facts.as_dict()["tagProblems"] == expected["tagProblems"]
    with quavex.Decoder(io.BytesIO(path.read_bytes())) as decoder:
        assert decoder.info["tags"] == expected["tags"]
