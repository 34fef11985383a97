"""What the documentation's pages say of the repository holds: its files' sizes, its install commands, its pictures."""

import pathlib
import re
import shlex

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
DOCS = REPO / "docs"
PICTURE_ENDINGS = (".png", ".tif", ".tiff", ".bmp", ".pbm", ".pgm")


def test_the_cpp_page_gives_the_example_host_its_length():
    text = " ".join((DOCS / "cpp-host.rst").read_text(encoding="utf-8").split())
    found = re.search(r"`examples/cpp_host/demo_host\.cpp` is a complete host in (\S+) lines", text)
    assert found, "the page no longer says how long the example host is"
    lines = (REPO / "examples" / "cpp_host" / "demo_host.cpp").read_text(encoding="utf-8").count("\n")
    assert found.group(1) == str(lines)


@pytest.mark.parametrize("page", ["README.md", "docs/getting-started.rst"])
def test_the_pip_route_uses_debians_interpreter(page):
    """An environment or a wheel made by another python3 first on PATH lacks Debian's wheel package."""
    text = (REPO / page).read_text(encoding="utf-8")
    commands = re.findall(r"^\s*(\S*python3) -m (?:venv|build)\b", text, flags=re.M)
    assert commands, f"{page} no longer shows the pip route"
    assert set(commands) == {"/usr/bin/python3"}, commands


def program_outputs():
    """Each program-output directive of the pages: (page, its options, its commands)."""
    for page in sorted(DOCS.glob("*.rst")):
        lines = page.read_text(encoding="utf-8").split("\n")
        for k, line in enumerate(lines):
            if line.strip() != ".. program-output::":
                continue
            options, commands = {}, []
            for body in lines[k + 1 :]:
                if body and not body.startswith("   "):
                    break
                option = re.match(r"   :(\w+):\s*(.*)", body)
                if option:
                    options[option.group(1)] = option.group(2).split()
                elif body.strip():
                    commands.append(shlex.split(body, comments=True))
            yield page.name, options, commands


def test_each_example_that_makes_pictures_shows_its_result():
    """The last picture of a chain of commands is what the example is for; the steps may go unseen."""
    results = []
    for page, options, commands in program_outputs():
        made = [c[3] for c in commands if c[:2] == ["nbrmapc", "apply"] and c[3].endswith(PICTURE_ENDINGS)]
        if made:
            results.append((page, made[-1], made[-1] in options.get("images", [])))
    assert results, "no page makes a picture any more"
    assert [(page, picture) for page, picture, shown in results if not shown] == []
