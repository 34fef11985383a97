"""The package's layers, read from its import graph: no circle, and no private name from another subpackage.

Every import counts, those inside functions too, so that a function-level
import cannot hide a circle. A module's layer is its subpackage, the first
part of its name below ``nbrmapc`` (``core``, ``luts``, ``morphology``, ``regions``, ``chunked``, ``cli``);
the modules at the package's top (the public API, the ``dask`` and ``stores``
faces, ``__main__``) form one more.
"""

import ast
import pathlib

import pytest

import nbrmapc

SOURCE = pathlib.Path(__file__).resolve().parents[2] / "python" / "nbrmapc"

# The compiled half, which CMake builds beside the package's top (the plug-in is found next
# to it): it has no Python source to put in a layer, and every layer may call it.
COMPILED = {"nbrmapc._host"}


def module_names(root, package):
    """Dotted name to source file of every module in the folder `root` of `package`."""
    found = {}
    for path in sorted(root.rglob("*.py")):
        parts = [package, *path.relative_to(root).with_suffix("").parts]
        if parts[-1] == "__init__":
            parts.pop()
        found[".".join(parts)] = path
    return found


def imports(name, path, known):
    """(line, module, name taken from it or None) for every import of the package's own modules in `path`."""
    package = name if path.name == "__init__.py" else name.rpartition(".")[0]
    top = name.split(".")[0]
    for node in ast.walk(ast.parse(path.read_text(), str(path))):
        if isinstance(node, ast.Import):
            for alias in node.names:
                if alias.name.split(".")[0] == top:
                    yield node.lineno, alias.name, None
        elif isinstance(node, ast.ImportFrom):
            target = node.module or ""
            if node.level:
                parts = package.split(".")
                base = ".".join(parts[: len(parts) - node.level + 1])
                target = f"{base}.{node.module}" if node.module else base
            if target.split(".")[0] != top:
                continue
            for alias in node.names:
                submodule = f"{target}.{alias.name}"
                if submodule in known or submodule in COMPILED:
                    yield node.lineno, submodule, None
                else:
                    yield node.lineno, target, alias.name


def _private(part):
    return part.startswith("_") and not (part.startswith("__") and part.endswith("__"))


def read_graph(root, package):
    """The import graph (each module to the modules it imports) and every private name taken across layers."""
    known = module_names(root, package)
    layers = {path.parent.name for path in root.glob("*/__init__.py")}

    def layer(name):
        below_top = name.split(".")[1:]
        return below_top[0] if below_top and below_top[0] in layers else ""

    edges = {name: set() for name in known}
    crossings = []
    for name, path in known.items():
        for line, target, taken in imports(name, path, known):
            if target != name:
                edges[name].add(target)
            if layer(target) == layer(name):
                continue
            private_module = target not in COMPILED and any(map(_private, target.split(".")[1:]))
            if private_module or (taken is not None and _private(taken)):
                shown = target if taken is None else f"{target}.{taken}"
                crossings.append(f"{path.relative_to(root.parent)}:{line} takes {shown}")
    return edges, crossings


def circles(edges):
    """The import circles a depth-first walk meets, each as the modules round it."""
    found, state, trail = [], {}, []

    def visit(name):
        state[name] = "open"
        trail.append(name)
        for target in sorted(edges.get(name, ())):
            if state.get(target) == "open":
                found.append(trail[trail.index(target) :] + [target])
            elif target not in state:
                visit(target)
        trail.pop()
        state[name] = "done"

    for name in sorted(edges):
        if name not in state:
            visit(name)
    return found


def test_the_package_has_no_import_circle():
    edges, _ = read_graph(SOURCE, "nbrmapc")
    assert circles(edges) == []


def test_no_module_takes_a_private_name_from_another_layer():
    _, crossings = read_graph(SOURCE, "nbrmapc")
    assert crossings == []


def test_the_development_page_draws_every_layer():
    page = (SOURCE.parents[1] / "docs" / "development.rst").read_text()
    layers = sorted(path.parent.name for path in SOURCE.glob("*/__init__.py"))
    assert layers and [name for name in layers if f"`python/nbrmapc/{name}/`" not in page] == []


def test_the_importable_package_holds_every_python_file_of_the_source_and_no_other():
    built = pathlib.Path(nbrmapc.__file__).resolve().parent
    if built == SOURCE.resolve():
        pytest.skip("the package is imported from its source folder")
    source_files = {path.relative_to(SOURCE) for path in SOURCE.rglob("*.py")}
    assert {path.relative_to(built) for path in built.rglob("*.py")} == source_files


def test_the_reading_finds_a_circle_through_a_function_level_import_and_a_private_name(tmp_path):
    files = {
        "__init__.py": "from .low.a import run\n",
        "low/__init__.py": "",
        "low/a.py": "def run():\n    from ..high.b import helper\n    return helper()\n",
        "low/_c.py": "def shared():\n    return 1\n\n\ndef _secret():\n    return 2\n",
        "high/__init__.py": "",
        "high/b.py": "from ..low import a\nfrom ..low._c import shared\nfrom ..low import _c\n"
        "from .. import low\n\n\ndef helper():\n    from ..low.a import _private\n    return shared()\n",
    }
    for name, text in files.items():
        (tmp_path / "pkg" / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / "pkg" / name).write_text(text)
    edges, crossings = read_graph(tmp_path / "pkg", "pkg")
    assert circles(edges) == [["pkg.low.a", "pkg.high.b", "pkg.low.a"]]
    assert crossings == [
        "pkg/high/b.py:2 takes pkg.low._c.shared",
        "pkg/high/b.py:3 takes pkg.low._c",
        "pkg/high/b.py:8 takes pkg.low.a._private",
    ]
