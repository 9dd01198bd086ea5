"""The type stubs name what the module has, no more and no less, so that an
editor's completions and a type checker's verdicts are about the real API."""

import ast
import inspect
import pathlib

import quavex

STUB = pathlib.Path(quavex.__file__).with_name("__init__.pyi")


def stub_names():
    tree = ast.parse(STUB.read_text())
    top, decoder = set(), set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            top.add(node.target.id)
        if isinstance(node, ast.ClassDef) and node.name == "Decoder":
            decoder = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
    return top, decoder


def test_the_stubs_match_the_module():
    top, decoder = stub_names()
    public = set(quavex.__all__) | {"__version__"}
    assert public <= top
    # The stubs' own helper types are private or typing aliases, not module names.
    assert {n for n in top - public if not n.startswith("_")} <= {"Source", "DType", "StreamFacts"}
    methods = {n for n in dir(quavex.Decoder) if not n.startswith("_")} | {"__init__", "__iter__", "__next__", "__enter__", "__exit__"}
    assert decoder == methods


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
            assert parameters(documented) == [a.arg for a in node.args.args], node.name
        if isinstance(node, ast.ClassDef) and node.name == "Decoder":
            init = next(n for n in node.body if isinstance(n, ast.FunctionDef) and n.name == "__init__")
            documented = quavex.Decoder.__doc__.splitlines()[0]
            assert parameters(documented) == [a.arg for a in init.args.args][1:]
