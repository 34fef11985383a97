"""The command line end to end, in its own process: apply, tables, info, errors and exit codes."""

import os
import pathlib
import re
import signal
import struct
import subprocess
import sys
import zlib

import numpy as np
import pytest
from PIL import Image, ImageSequence

import nbrmapc
from nbrmapc import _host
from oracle import lookup_oracle
from command_line import run, run_on_a_terminal, screens

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "images"


@pytest.fixture
def picture(tmp_path, rng):
    """A small grey PNG of dark blobs on light paper, and its dark pixels."""
    dark = np.zeros((24, 31), dtype=bool)
    dark[4:12, 3:15] = True
    dark[14:20, 18:28] = True
    dark |= rng.random(dark.shape) < 0.05
    path = tmp_path / "in.png"
    Image.fromarray(np.where(dark, 40, 220).astype(np.uint8)).save(path)
    return path, dark


def read_bits(path, invert=False):
    bits = np.asarray(Image.open(path).convert("1"), dtype=bool)
    return ~bits if invert else bits


@pytest.mark.parametrize("suffix", [".png", ".tif", ".bmp", ".pbm"])
@pytest.mark.parametrize("name", ["erode", "perimeter", "life"])
def test_a_named_table_writes_its_result_in_the_outputs_format(tmp_path, picture, name, suffix):
    source, dark = picture
    output = tmp_path / f"out{suffix}"
    done = run("apply", source, output, "--table", name, "--invert")
    assert (done.returncode, done.stderr) == (0, "")
    assert Image.open(output).format == Image.registered_extensions()[suffix]
    np.testing.assert_array_equal(read_bits(output, invert=True), lookup_oracle(dark, nbrmapc.table(name)))


def test_without_invert_light_pixels_are_set_and_drawn_light(tmp_path, picture):
    source, dark = picture
    output = tmp_path / "out.png"
    assert run("apply", source, output, "--table", "dilate").returncode == 0
    np.testing.assert_array_equal(read_bits(output), lookup_oracle(~dark, nbrmapc.table("dilate")))


COPY_CENTRE = (np.arange(512) & 16) != 0


@pytest.mark.parametrize("threshold", [0.2, 0.5, 0.8])
def test_a_text_table_and_the_threshold(tmp_path, threshold):
    ramp = np.tile(np.arange(0, 256, 8, dtype=np.uint8), (6, 1))
    source = tmp_path / "ramp.png"
    Image.fromarray(ramp).save(source)
    lut = tmp_path / "copy.txt"
    lut.write_text(
        "# copies the centre\n"
        + "\n".join(" ".join(str(int(v)) for v in row) for row in COPY_CENTRE.reshape(32, 16))
    )
    output = tmp_path / "out.png"
    assert run("apply", source, output, "--lut", lut, "--threshold", threshold).returncode == 0
    np.testing.assert_array_equal(read_bits(output), ramp >= threshold * 255)


@pytest.mark.parametrize("dtype", ["bool", "uint16", "float32"])
def test_a_npy_table_keeps_its_dtype_and_a_numeric_result_goes_to_npy(tmp_path, picture, rng, dtype):
    source, dark = picture
    table = (rng.random(16) < 0.5) if dtype == "bool" else rng.integers(0, 1000, 16).astype(dtype)
    lut = tmp_path / "table.npy"
    np.save(lut, table)
    output = tmp_path / "out.npy"
    assert run("apply", source, output, "--lut", lut, "--invert").returncode == 0
    result = np.load(output)
    assert result.dtype == np.dtype(dtype)
    np.testing.assert_array_equal(result, lookup_oracle(dark, table))


def test_a_text_table_of_other_numbers_is_float64(tmp_path, picture):
    source, dark = picture
    lut = tmp_path / "table.txt"
    lut.write_text(", ".join(str(v / 2) for v in range(16)))
    output = tmp_path / "out.npy"
    assert run("apply", source, output, "--lut", lut, "--invert").returncode == 0
    np.testing.assert_array_equal(np.load(output), lookup_oracle(dark, np.arange(16) / 2))


def test_iterations_and_until_stable(tmp_path, picture):
    source, dark = picture
    twice = tmp_path / "twice.png"
    assert run("apply", source, twice, "--table", "dilate", "--invert", "--iterations", 2).returncode == 0
    once = lookup_oracle(dark, nbrmapc.table("dilate"))
    np.testing.assert_array_equal(read_bits(twice, invert=True), lookup_oracle(once, nbrmapc.table("dilate")))

    stable = tmp_path / "stable.png"
    done = run("apply", source, stable, "--table", "erode", "--invert", "--until-stable")
    assert done.returncode == 0
    passes, image = 0, dark
    while not np.array_equal(following := lookup_oracle(image, nbrmapc.table("erode")), image):
        passes, image = passes + 1, following
    assert done.stdout == f"stable after {passes} passes\n"
    np.testing.assert_array_equal(read_bits(stable, invert=True), image)


def test_a_huge_count_of_passes_stops_once_the_image_is_stable_and_says_so(tmp_path, picture):
    source, dark = picture
    output = tmp_path / "out.png"
    done = run("apply", source, output, "--table", "erode", "--invert", "--iterations", "9" * 23)
    assert done.returncode == 0
    passes, image = 0, dark
    while not np.array_equal(following := lookup_oracle(image, nbrmapc.table("erode")), image):
        passes, image = passes + 1, following
    assert done.stdout == f"stable after {passes} passes\n"
    np.testing.assert_array_equal(read_bits(output, invert=True), image)


def _linked(make, name):
    def other_name(folder):
        make(folder / "a.png", folder / name)
        return name

    return other_name


# INPUT is d/a.png, and the run starts in d: OUTPUT names that file too.
SAME_FILE = {
    "same name": lambda folder: "a.png",
    "dot": lambda folder: "./a.png",
    "through the parent": lambda folder: "../d/a.png",
    "symbolic link": _linked(lambda target, link: os.symlink(target.name, link), "link.png"),
    "hard link": _linked(os.link, "hard.png"),
}


@pytest.fixture
def in_folder(tmp_path, picture):
    """The picture as d/a.png, and its dark pixels."""
    source, dark = picture
    (tmp_path / "d").mkdir()
    os.rename(source, tmp_path / "d" / "a.png")
    return tmp_path / "d", dark


@pytest.mark.parametrize(
    "command",
    [["apply", "--table", "erode"], ["erode"], ["remove-small-objects"]],
    ids=["apply", "erode", "remove-small-objects"],
)
@pytest.mark.parametrize("other_name", SAME_FILE.values(), ids=SAME_FILE)
def test_an_output_that_is_the_input_is_refused(in_folder, other_name, command):
    folder, _ = in_folder
    output = other_name(folder)
    before = (folder / "a.png").read_bytes(), sorted(os.listdir(folder))
    done = run(command[0], "a.png", output, *command[1:], cwd=folder)
    assert done.returncode == 1
    assert done.stderr == (
        f"nbrmapc: error: OUTPUT {output!r} is INPUT 'a.png'; name another OUTPUT, "
        "or pass --in-place to write the result over INPUT\n"
    )
    assert ((folder / "a.png").read_bytes(), sorted(os.listdir(folder))) == before


@pytest.mark.parametrize(
    "command, expected",
    [
        (["apply", "--table", "erode"], lambda dark: nbrmapc.apply(dark, "erode")),
        (["erode"], lambda dark: nbrmapc.erosion(dark)),
        (["remove-small-objects"], lambda dark: nbrmapc.remove_small_objects(dark)),
    ],
    ids=["apply", "erode", "remove-small-objects"],
)
@pytest.mark.parametrize("other_name", SAME_FILE.values(), ids=SAME_FILE)
def test_in_place_writes_the_result_over_the_input(in_folder, other_name, command, expected):
    folder, dark = in_folder
    output = other_name(folder)
    before = (folder / "a.png").read_bytes()
    done = run(command[0], "a.png", output, *command[1:], "--invert", "--in-place", cwd=folder)
    assert (done.returncode, done.stderr) == (0, "")
    np.testing.assert_array_equal(read_bits(folder / output, invert=True), expected(dark))
    if output == "link.png":  # the file it names is replaced, and the link kept
        assert os.path.islink(folder / output)
    if output == "hard.png":  # a new file, renamed over this name only
        assert (folder / "a.png").read_bytes() == before


def test_in_place_with_another_output_is_refused(in_folder):
    folder, _ = in_folder
    done = run("apply", "a.png", "b.png", "--table", "erode", "--in-place", cwd=folder)
    assert done.returncode == 1
    assert done.stderr == (
        "nbrmapc: error: --in-place writes the result over INPUT, and OUTPUT 'b.png' is another file than "
        "INPUT 'a.png'; name INPUT as OUTPUT too, or leave out --in-place\n"
    )
    assert os.listdir(folder) == ["a.png"]


def test_quiet_says_nothing(tmp_path, picture):
    source, _ = picture
    done = run(
        "apply", source, tmp_path / "out.png", "--table", "erode", "--invert", "--until-stable", "--quiet"
    )
    assert (done.returncode, done.stdout, done.stderr) == (0, "", "")


@pytest.mark.parametrize(
    "options, drawn",
    [
        (["--iterations", "3"], True),
        (["--iterations", "40"], True),  # stops once stable
        (["--until-stable"], True),
        (["--iterations", "3", "--quiet"], False),
        ([], False),
    ],
    ids=["repeated", "stopped early", "until stable", "quiet", "one pass"],
)
def test_a_progress_bar_is_drawn_on_a_terminal_for_repeated_passes_and_left_as_the_closing_line(
    tmp_path, picture, options, drawn
):
    source, dark = picture
    code, text = run_on_a_terminal(
        "apply", source, tmp_path / "out.png", "--table", "erode", "--invert", *options
    )
    assert code == 0
    if not drawn:
        assert text == ""
        return
    made = []
    iterations = None if options == ["--until-stable"] else int(options[1])
    nbrmapc.apply(dark, "erode", iterations, progress=made.append)
    # One count of passes throughout (no total until stable), and at the end a bar at 100 % that stays.
    assert all(re.match(r"nbrmapc: .*\b\d+(/\d+)?( ?pass|  *\[)", state) for state in screens(text)), text
    assert re.fullmatch(rf"nbrmapc: 100%\|█+\| {len(made)}/{len(made)} \[.*\]", screens(text)[-1]), text
    assert text.endswith("\n")


def files_in(folder):
    return sorted(p.name for p in folder.iterdir())


ERRORS = {
    "missing input": (
        ["apply", "{tmp}/missing.png", "{out}", "--table", "erode"],
        1,
        r"cannot read image '.*/missing\.png': No such file or directory",
    ),
    "not an image": (
        ["apply", "{tmp}/notes.txt", "{out}", "--table", "erode"],
        1,
        r"'.*/notes\.txt' is not an image that Pillow can read",
    ),
    "wrong table length": (
        ["apply", "{src}", "{out}", "--lut", "{tmp}/short.txt"],
        1,
        r"raskit:nbrmap:invalidLUTLength: The lookup table must have 16 elements",
    ),
    "missing table file": (
        ["apply", "{src}", "{out}", "--lut", "{tmp}/none.npy"],
        1,
        r"cannot read table '.*/none\.npy': No such file or directory",
    ),
    "table not numbers": (
        ["apply", "{src}", "{out}", "--lut", "{tmp}/notes.txt"],
        1,
        r"'.*/notes\.txt' is not a table of numbers",
    ),
    "npz table": (
        ["apply", "{src}", "{out}", "--lut", "{tmp}/archive.npy"],
        1,
        r"'.*/archive\.npy' is an \.npz archive of arrays, not one table",
    ),
    "float16 table": (
        ["apply", "{src}", "{out}", "--lut", "{tmp}/half.npy"],
        1,
        r"'.*/half\.npy' holds a float16 table; use one of bool, float64,",
    ),
    "numeric result to an image": (
        ["apply", "{src}", "{out}", "--lut", "{tmp}/numeric.npy"],
        1,
        r"the table is numeric, so its result can only be written to \.npy",
    ),
    "numeric table repeated": (
        ["apply", "{src}", "{tmp}/o.npy", "--lut", "{tmp}/numeric.npy", "--iterations", "2"],
        1,
        r"repeated passes feed each result back in, so they need a logical",
    ),
    "unknown output format": (
        ["apply", "{src}", "{tmp}/out.xyz", "--table", "erode"],
        1,
        r"cannot tell an image format from the name '.*/out\.xyz'",
    ),
    "never stable": (
        ["apply", "{tmp}/blinker.png", "{out}", "--table", "life", "--until-stable"],
        1,
        r"the image never becomes stable: from pass 0 on it repeats every 2 passes \(a cycle of period 2\), "
        r"so --until-stable would never end; use --iterations N to stop after N passes$",
    ),
    "output is a folder": (
        ["apply", "{src}", "{tmp}/folder.png", "--table", "erode"],
        1,
        r"cannot write '.*/folder\.png': Is a directory",
    ),
    "unknown table": (
        ["apply", "{src}", "{out}", "--table", "shrink"],
        2,
        r"argument --table: invalid choice: 'shrink' \(choose from 'life', ",
    ),
    "no table": (["apply", "{src}", "{out}"], 2, r"one of the arguments --table --lut is required"),
    "two tables": (
        ["apply", "{src}", "{out}", "--table", "erode", "--lut", "{tmp}/short.txt"],
        2,
        r"argument --lut: not allowed with argument --table",
    ),
    "bad threshold": (
        ["apply", "{src}", "{out}", "--table", "erode", "--threshold", "1.5"],
        2,
        r"argument --threshold: 1\.5 is not between 0 and 1",
    ),
    "negative iterations": (
        ["apply", "{src}", "{out}", "--table", "erode", "--iterations", "-1"],
        2,
        r"argument --iterations: -1 is negative",
    ),
    "bad max pixels": (
        ["apply", "{src}", "{out}", "--table", "erode", "--max-pixels", "0"],
        2,
        r"argument --max-pixels: 0 is not a positive whole number",
    ),
    "no command": ([], 2, r"the following arguments are required: COMMAND"),
    "unknown command": (["thin"], 2, r"argument COMMAND: invalid choice: 'thin'"),
}


@pytest.mark.parametrize("args, code, message", ERRORS.values(), ids=ERRORS.keys())
def test_an_error_is_one_line_with_its_exit_code_and_leaves_the_output_alone(
    tmp_path, picture, args, code, message
):
    source, _ = picture
    (tmp_path / "notes.txt").write_text("not an image, not a table\n")
    (tmp_path / "short.txt").write_text("0 1 " * 7 + "0\n")  # 15 numbers
    np.save(tmp_path / "numeric.npy", np.arange(512, dtype=np.int32))
    np.save(tmp_path / "half.npy", np.zeros(16, dtype=np.float16))
    with open(tmp_path / "archive.npy", "wb") as archive:
        np.savez(archive, np.zeros(16, dtype=bool))
    blinker = np.zeros((5, 5), dtype=bool)
    blinker[2, 1:4] = True
    Image.fromarray(blinker).save(tmp_path / "blinker.png")
    (tmp_path / "folder.png").mkdir()
    output = tmp_path / "out.png"
    output.write_bytes(b"the previous result")
    before = files_in(tmp_path)

    done = run(*(a.format(tmp=tmp_path, src=source, out=output) for a in args))

    assert done.returncode == code
    assert done.stderr.count("\n") == 1 and done.stderr.startswith("nbrmapc: error: ")
    assert re.search(message, done.stderr), done.stderr
    assert files_in(tmp_path) == before  # no partial or temporary file
    assert output.read_bytes() == b"the previous result"


# Runs the command line with one stage replaced by one that says it has begun and then waits on
# stdin, so that a test can send a signal at exactly that stage.
STOPPED_AT = """
import sys
from nbrmapc.cli import apply_command, images, main

stage = sys.argv[1]

def wait_here(*args, **kwargs):
    if stage == "write":
        args[0].write(b"part of an image")
        args[0].flush()
    print(stage, flush=True)
    sys.stdin.read()

if stage == "write":
    images.save_binary = wait_here
else:
    apply_command.apply = wait_here
sys.exit(main.main(sys.argv[2:]))
"""


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM], ids=lambda s: s.name)
@pytest.mark.parametrize("stage", ["compute", "write"])
def test_a_signal_leaves_no_partial_file_and_ends_the_process_by_that_signal(
    tmp_path, picture, stage, signal_number
):
    source, _ = picture
    output = tmp_path / "out.png"
    output.write_bytes(b"the previous result")
    before = files_in(tmp_path)
    args = ["apply", source, output, "--table", "erode", "--iterations", "2"]
    with subprocess.Popen(
        [sys.executable, "-c", STOPPED_AT, stage, *map(str, args)],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    ) as process:
        assert process.stdout.readline() == f"{stage}\n"
        process.send_signal(signal_number)
        _, stderr = process.communicate(timeout=120)
    assert process.returncode == -signal_number
    assert stderr.count("\n") == 1 and stderr.startswith("nbrmapc: error: "), stderr
    assert files_in(tmp_path) == before
    assert output.read_bytes() == b"the previous result"


def png_header(width, height):
    """A 1-bit PNG that states its size and holds no pixels: enough for the size check, cheap to make."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IEND", b"")


PILLOWS_LIMIT = Image.MAX_IMAGE_PIXELS


@pytest.mark.parametrize(
    "width, height, options",
    [
        (10_000, 10_000, []),  # above Pillow's limit, where it only warns
        (20_000, 20_000, []),  # above twice the limit, where Pillow refuses
        (PILLOWS_LIMIT + 1, 1, []),
        (40, 30, ["--max-pixels", "1199"]),
    ],
    ids=["warned", "refused", "one above", "own limit"],
)
def test_a_picture_above_max_pixels_is_one_error_line_saying_how_to_raise_it(
    tmp_path, width, height, options
):
    source = tmp_path / "big.png"
    source.write_bytes(png_header(width, height))
    done = run("apply", source, tmp_path / "out.png", "--table", "erode", *options)
    limit = int(options[1]) if options else PILLOWS_LIMIT
    assert done.returncode == 1
    assert done.stderr == (
        f"nbrmapc: error: {str(source)!r} has {width * height} pixels, more than the limit of {limit}; "
        f"pass --max-pixels {width * height} or more to read it\n"
    )
    assert files_in(tmp_path) == ["big.png"]


def test_max_pixels_at_the_pictures_size_reads_it(tmp_path, picture):
    source, dark = picture
    output = tmp_path / "out.png"
    done = run("apply", source, output, "--table", "erode", "--invert", "--max-pixels", dark.size)
    assert (done.returncode, done.stderr) == (0, "")
    np.testing.assert_array_equal(read_bits(output, invert=True), lookup_oracle(dark, nbrmapc.table("erode")))


def test_a_raised_max_pixels_lets_a_large_picture_through_to_reading_it(tmp_path):
    source = tmp_path / "big.png"
    source.write_bytes(png_header(20_000, 20_000))  # no pixel data: reading it must fail, but quietly
    done = run("apply", source, tmp_path / "out.png", "--table", "erode", "--max-pixels", 400_000_000)
    assert done.returncode == 1
    assert done.stderr.startswith(f"nbrmapc: error: cannot read image {str(source)!r}")
    assert done.stderr.count("\n") == 1


def test_a_successful_run_replaces_an_existing_output_and_keeps_its_permissions(tmp_path, picture):
    source, dark = picture
    output = tmp_path / "out.png"
    output.write_bytes(b"old")
    output.chmod(0o640)
    assert run("apply", source, output, "--table", "erode", "--invert").returncode == 0
    assert output.stat().st_mode & 0o777 == 0o640
    assert files_in(tmp_path) == ["in.png", "out.png"]
    np.testing.assert_array_equal(read_bits(output, invert=True), lookup_oracle(dark, nbrmapc.table("erode")))


def test_tables_lists_every_named_table_with_its_description():
    done = run("tables")
    assert done.returncode == 0
    listed = dict(line.split(None, 1) for line in done.stdout.splitlines())
    assert listed == nbrmapc.tables()


def test_info_names_the_plugin_its_interface_threads_and_vector_target_each_with_its_meaning():
    done = run("info")
    assert done.returncode == 0
    lines = done.stdout.splitlines()
    figures = dict(line.split(":", 1) for line in lines[0::2])
    meanings = dict(zip(figures, (line.strip() for line in lines[1::2])))
    assert list(figures) == ["plug-in", "interface", "threads", "vector"]
    assert os.path.samefile(figures["plug-in"].strip(), nbrmapc.plugin_path())
    assert figures["interface"].strip() == "version 131482, features 0x08000000"
    assert int(figures["threads"]) >= 1
    assert all(line.startswith(" " * 11) for line in lines[1::2])
    assert "NBRMAPC_PLUGIN" in meanings["plug-in"]
    assert "version number" in meanings["interface"] and "feature flags" in meanings["interface"]
    assert "threads" in meanings["threads"]
    assert figures["vector"].strip() == _host.vector_targets()[0]
    assert "instruction" in meanings["vector"] or "pixel-by-pixel" in meanings["vector"]


def test_the_launcher_runs_the_same_command_line():
    launcher = os.environ.get("NBRMAPC_LAUNCHER")
    if not launcher:
        pytest.skip("NBRMAPC_LAUNCHER is not set; run the tests through CTest")
    done = subprocess.run([launcher, "tables"], capture_output=True, text=True, timeout=120, check=False)
    assert (done.returncode, done.stdout) == (0, run("tables").stdout)


def test_the_readme_example_reproduces_the_committed_picture(tmp_path):
    output = tmp_path / "scan-majority.png"
    assert run("apply", EXAMPLES / "scan.png", output, "--table", "majority", "--invert").returncode == 0
    np.testing.assert_array_equal(read_bits(output), read_bits(EXAMPLES / "scan-majority.png"))


# ---- Multi-page images ----------------------------------------------------------------------------


@pytest.fixture
def stack(tmp_path, rng):
    """A 3-page grey TIFF whose pages differ, and its pages' light pixels as (pages, rows, cols)."""
    light = rng.random((3, 17, 22)) < 0.5
    light[1, 4:12, 5:16] = True  # a blob that erosion leaves a core of
    pages = [Image.fromarray(np.where(page, 230, 30).astype(np.uint8)) for page in light]
    path = tmp_path / "stack.tif"
    pages[0].save(path, save_all=True, append_images=pages[1:])
    return path, light


def tiff_pages(path):
    with Image.open(path) as image:
        return [np.asarray(page.convert("1"), dtype=bool) for page in ImageSequence.Iterator(image)]


@pytest.mark.parametrize("name, iterations", [("erode", 1), ("perimeter", 1), ("thin", 2)])
def test_every_page_of_a_tiff_is_an_image_of_its_own_and_is_written_back(tmp_path, stack, name, iterations):
    source, light = stack
    output = tmp_path / "out.tif"
    done = run("apply", source, output, "--table", name, "--iterations", iterations, "--quiet")
    assert (done.returncode, done.stderr) == (0, "")
    pages = tiff_pages(output)
    assert len(pages) == 3
    for k, page in enumerate(pages):
        expected = nbrmapc.apply(light[k], name, iterations)
        np.testing.assert_array_equal(page, expected, err_msg=f"page {k}")


def test_a_stack_goes_to_npy_as_pages_rows_columns(tmp_path, stack):
    source, light = stack
    output = tmp_path / "out.npy"
    assert run("apply", source, output, "--table", "dilate").returncode == 0
    np.testing.assert_array_equal(np.load(output), nbrmapc.lookup(light, "dilate", planes=True))


@pytest.mark.parametrize("suffix", [".png", ".bmp", ".pbm", ".gif"])
def test_a_stack_is_not_written_where_the_format_holds_one_page(tmp_path, stack, suffix):
    source, _ = stack
    output = tmp_path / f"out{suffix}"
    done = run("apply", source, output, "--table", "erode")
    assert done.returncode == 1
    assert done.stderr.count("\n") == 1, done.stderr
    refusal = r"has 3 pages, and .* holds one; write the stack to \.tif or \.npy"
    assert re.search(refusal, done.stderr), done.stderr
    assert not output.exists()


def test_pages_of_different_sizes_are_refused(tmp_path):
    source = tmp_path / "mixed.tif"
    Image.new("L", (5, 4)).save(source, save_all=True, append_images=[Image.new("L", (6, 4))])
    done = run("apply", source, tmp_path / "out.tif", "--table", "erode")
    assert done.returncode == 1
    assert re.search(r"its pages differ in size \(5 by 4 and 6 by 4\)", done.stderr), done.stderr


def test_the_pixel_limit_counts_every_page_of_a_stack(tmp_path, stack):
    source, light = stack
    total, pages = light.size, light.shape[0]
    done = run("apply", source, tmp_path / "out.tif", "--table", "erode", "--max-pixels", total - 1)
    assert done.returncode == 1
    assert f"has {total} pixels in {pages} pages, more than the limit of {total - 1}" in done.stderr
    done = run("apply", source, tmp_path / "out.tif", "--table", "erode", "--max-pixels", total)
    assert done.returncode == 0


def _cut(fraction):
    return lambda data: data[: int(len(data) * fraction)]


def _ifd_entry_pointing_beyond_the_end(tag):
    """The TIFF with the value of `tag` (one of its first page's, stored elsewhere) pointing past its end."""

    def damage(data):
        data = bytearray(data)
        first = struct.unpack_from("<I", data, 4)[0]
        for entry in range(struct.unpack_from("<H", data, first)[0]):
            at = first + 2 + 12 * entry
            if struct.unpack_from("<H", data, at)[0] == tag:
                struct.pack_into("<I", data, at + 8, 0x7FFFFFF0)
        return bytes(data)

    return damage


@pytest.mark.parametrize(
    "damage",
    [_cut(0.5), _cut(0.35), _cut(0.8), _cut(0.98), _cut(0.1), _ifd_entry_pointing_beyond_the_end(273)],
    ids=["cut in half", "cut in page 1", "cut in page 3", "cut near the end", "cut in the header",
         "strips beyond the end"],
)
def test_a_damaged_tiff_is_one_line_naming_the_file(tmp_path, stack, damage):
    source, _ = stack
    damaged = tmp_path / "damaged.tif"
    damaged.write_bytes(damage(source.read_bytes()))
    done = run("apply", damaged, tmp_path / "out.tif", "--table", "erode")
    assert done.returncode == 1
    assert done.stderr.count("\n") == 1, done.stderr
    assert done.stderr.startswith(f"nbrmapc: error: cannot read image {str(damaged)!r}: "), done.stderr
    assert not (tmp_path / "out.tif").exists()


def test_a_tiff_damaged_where_its_pixels_are_not_is_read_with_one_line_of_warning(tmp_path):
    image = np.zeros((12, 15), dtype=bool)
    image[3:9, 4:11] = True
    source = tmp_path / "in.tif"
    Image.fromarray(image).save(source, dpi=(300, 300))
    source.write_bytes(_ifd_entry_pointing_beyond_the_end(282)(source.read_bytes()))  # XResolution
    output = tmp_path / "out.png"
    done = run("apply", source, output, "--table", "erode")
    assert done.returncode == 0, done.stderr
    assert re.fullmatch(rf"nbrmapc: warning: {re.escape(repr(str(source)))} may be damaged: .+\n", done.stderr)
    np.testing.assert_array_equal(read_bits(output), nbrmapc.lookup(image, "erode"))
