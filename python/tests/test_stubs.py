"""The type stubs name what the module has, no more and no less, so that an
editor's completions and a type checker's verdicts are about the real API."""

import ast
import inspect
import pathlib

import quavex

STUB = pathlib.Path(quavex.__file__).with_name("__init__.pyi")


def stub_names():
    tree = ast.parse(STUB.read_text())
    top, classes = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top.add(node.name)
        elif isinstance(node, (ast.AnnAssign, ast.Assign)):
            top.update(t.id for t in (node.targets if isinstance(node, ast.Assign) else [node.target]))
        if isinstance(node, ast.ClassDef):
            classes[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)} | {
                n.target.id for n in node.body if isinstance(n, ast.AnnAssign)}
    return top, classes


def test_the_stubs_match_the_module():
    top, classes = stub_names()
    public = set(quavex.__all__) | {"__version__"}
    assert public <= top
    # The stubs' own helper types are private or typing aliases, not module names.
    assert {n for n in top - public if not n.startswith("_")} <= {"Source", "DType", "StreamFacts", "File", "SampleType", "EndReason"}
    methods = {n for n in dir(quavex.Decoder) if not n.startswith("_")} | {"__init__", "__iter__", "__next__", "__enter__", "__exit__"}
    assert classes["Decoder"] == methods
    # QvxFile: its methods and properties, and the tag texts it answers.
    from quavex._file import TAG_NAMES

    methods = {n for n in dir(quavex.QvxFile) if not n.startswith("_")} | {"__init__", "__len__", "__enter__", "__exit__"}
    assert classes["QvxFile"] == methods | set(TAG_NAMES)
    facts = quavex.info(pathlib.Path(__file__).parents[2] / "samples/demo.qvx")
    assert classes["QvxInfo"] == {n for n in dir(facts) if not n.startswith("_")}


def parameters(signature):
    """The parameter names of a signature line such as 'read(source, start=None)'."""
    inside = signature[signature.index("(") + 1 : signature.rindex(")")]
    return [p.split("=")[0].strip() for p in inside.split(",") if p.strip()]


def test_the_stubs_give_the_functions_and_the_decoder_their_parameters():
    tree = ast.parse(STUB.read_text())
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            documented = inspect.getdoc(getattr(quavex, node.name)).splitlines()[0]
            assert documented.startswith(node.name + "("), documented
            stubbed = [a.arg for a in node.args.args + node.args.kwonlyargs]
            assert parameters(documented) == stubbed, node.name
            function = getattr(quavex, node.name)
            if not inspect.isbuiltin(function):
                assert list(inspect.signature(function).parameters) == stubbed, node.name
        if isinstance(node, ast.ClassDef) and node.name in ("Decoder", "QvxFile"):
            init = next(n for n in node.body if isinstance(n, ast.FunctionDef) and n.name == "__init__")
            documented = " ".join(getattr(quavex, node.name).__doc__.split("\n\n")[0].split())
            assert parameters(documented) == [a.arg for a in init.args.args + init.args.kwonlyargs][1:], node.name
