"""The command line from store to store when things go wrong: bad stores, bad destinations, signals."""

import json
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import time

import numpy as np
import pytest

import nbrmapc
from command_line import run

zarr = pytest.importorskip("zarr")
pytest.importorskip("dask")


@pytest.fixture
def image(rng):
    board = rng.random((45, 38)) < 0.55
    board[5:30, 4:25] = True
    return board


def store(path, values, chunks=(16, 10), **options):
    stored = zarr.open(str(path), mode="w", shape=values.shape, chunks=chunks, dtype=values.dtype, **options)
    stored[:] = values
    return path


def command(*args):
    """The command line as `run` starts it, for a process the test watches or limits itself."""
    return [sys.executable, "-m", "nbrmapc", *map(str, args)]


def temporaries(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("."))


@pytest.fixture
def previous(tmp_path, image):
    """An output store from an earlier run, which a failed run must leave as it was."""
    return store(tmp_path / "out.zarr", ~image)


def assert_left_as_it_was(tmp_path, previous, image):
    np.testing.assert_array_equal(zarr.open(str(previous), mode="r")[:], ~image)
    assert temporaries(tmp_path) == []


def damage(path, key, content):
    def change(folder):
        with open(os.path.join(folder, key), "wb") as file:
            file.write(content(open(os.path.join(folder, key), "rb").read()))

    return change


def rewrite_metadata(**changes):
    def change(folder):
        meta = json.loads(open(os.path.join(folder, ".zarray")).read())
        meta.update(changes)
        open(os.path.join(folder, ".zarray"), "w").write(json.dumps(meta))

    return change


def missing_chunk(folder):
    os.unlink(os.path.join(folder, "1.2"))


@pytest.mark.parametrize(
    "change, fill_value, words",
    [
        (damage("in.zarr", "1.2", lambda data: b""), 0, "chunk 1.2 is damaged"),
        (damage("in.zarr", "1.2", lambda data: data[: len(data) // 2]), 0, "chunk 1.2 is damaged"),
        (damage("in.zarr", "1.2", lambda data: b"\x02\x01" + bytes(len(data))), 0, "chunk 1.2 is damaged"),
        (missing_chunk, None, "chunk 1.2 is missing, and the store has no fill value"),
        (rewrite_metadata(dtype="<x9"), 0, "cannot be decoded"),
        (rewrite_metadata(chunks=[0, 10]), 0, "the chunks at least 1"),
        (rewrite_metadata(chunks=[-1, 10]), 0, "the chunks at least 1"),
        (rewrite_metadata(shape=[-45, 38]), 0, "must be whole numbers"),
    ],
    ids=[
        "empty",
        "truncated",
        "corrupt",
        "missing",
        "dtype",
        "zero-chunks",
        "negative-chunks",
        "negative-shape",
    ],
)
@pytest.mark.parametrize("iterations", ["1", "3"])
def test_a_bad_input_store_is_named_with_its_chunk(
    tmp_path, image, previous, change, fill_value, words, iterations
):
    source = store(tmp_path / "in.zarr", image, fill_value=fill_value)
    change(str(source))
    done = run("apply", source, previous, "--table", "erode", "--iterations", iterations)
    assert done.returncode == 1
    assert (
        done.stderr == f"nbrmapc: error: cannot read store {str(source)!r}: " + done.stderr.split(": ", 3)[3]
    )
    assert words in done.stderr and done.stderr.count("\n") == 1, done.stderr
    assert_left_as_it_was(tmp_path, previous, image)


def test_a_missing_chunk_with_a_fill_value_is_that_value(tmp_path, image):
    source = store(tmp_path / "in.zarr", image, fill_value=1)
    missing_chunk(str(source))
    expected = image.copy()
    expected[16:32, 20:30] = True
    done = run("apply", source, tmp_path / "out.zarr", "--table", "erode")
    assert done.returncode == 0, done.stderr
    np.testing.assert_array_equal(
        zarr.open(str(tmp_path / "out.zarr"), mode="r")[:], nbrmapc.apply(expected, "erode")
    )


def _compressor(name):
    numcodecs = pytest.importorskip("numcodecs")
    return {
        "blosc": numcodecs.Blosc(),
        "lz4": numcodecs.LZ4(),
        "zstd": numcodecs.Zstd(),
        "gzip": numcodecs.GZip(),
        "zlib": numcodecs.Zlib(),
        "none": None,
    }[name]


def chunk_from_a_store_of_smaller_chunks(folder, compressor, image):
    other = store(os.path.join(os.path.dirname(folder), "other.zarr"), image, (8, 5), compressor=compressor)
    shutil.copyfile(os.path.join(other, "0.0"), os.path.join(folder, "1.1"))
    return "1.1"


def wider_dtype_than_the_chunks_hold(folder, compressor, image):
    rewrite_metadata(dtype="<f8")(folder)
    return r"\d+\.\d+"


@pytest.mark.parametrize("output", ["out.zarr", "out.png"])
@pytest.mark.parametrize("damaged", [chunk_from_a_store_of_smaller_chunks, wider_dtype_than_the_chunks_hold])
@pytest.mark.parametrize("compressor", ["blosc", "lz4", "zstd", "gzip", "zlib", "none"])
def test_a_chunk_that_decodes_to_the_wrong_size_is_damaged(tmp_path, image, compressor, damaged, output):
    # Codecs that decode straight into the chunk's memory fill only the bytes they hold.
    source = str(store(tmp_path / "in.zarr", image, compressor=_compressor(compressor)))
    key = damaged(source, _compressor(compressor), image)
    done = run("apply", source, tmp_path / output, "--table", "erode")
    assert done.returncode == 1
    assert re.fullmatch(
        f"nbrmapc: error: cannot read store {re.escape(repr(source))}: chunk {key} is damaged "
        r"\(it decodes to \d+ bytes, not the \d+ of a 16-by-10 chunk of \S+\): remove it or write it again\n",
        done.stderr,
    ), done.stderr
    assert not (tmp_path / output).exists() and temporaries(tmp_path) == []


def _file_size_limit(size):
    # The process ignores SIGXFSZ (as Python does), so a write past the limit fails as on a full disk.
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))


@pytest.mark.parametrize("iterations", ["1", "3"])
def test_a_full_disk_says_what_could_not_be_written_and_leaves_nothing(tmp_path, rng, iterations):
    noise = rng.random((256, 256)) < 0.5
    source = store(tmp_path / "in.zarr", noise, (128, 128), compressor=None)  # 16 KiB chunk files
    previous = store(tmp_path / "out.zarr", ~noise, (128, 128), compressor=None)
    done = subprocess.run(
        command("apply", source, previous, "--table", "erode", "--iterations", iterations),
        capture_output=True,
        text=True,
        timeout=120,
        preexec_fn=_file_size_limit(4096),
        check=False,
    )
    assert done.returncode == 1
    assert done.stderr == f"nbrmapc: error: cannot write {str(previous)!r}: file too large\n"
    np.testing.assert_array_equal(zarr.open(str(previous), mode="r")[:], ~noise)
    assert temporaries(tmp_path) == []


def test_a_missing_destination_folder_is_named(tmp_path, image):
    output = tmp_path / "nowhere" / "out.zarr"
    done = run("apply", store(tmp_path / "in.zarr", image), output, "--table", "erode")
    assert done.returncode == 1
    assert done.stderr == f"nbrmapc: error: cannot write {str(output)!r}: no such file or directory\n"


@pytest.mark.skipif(os.geteuid() == 0, reason="permissions do not bind root")
def test_a_read_only_destination_folder_is_named(tmp_path, image):
    source = store(tmp_path / "in.zarr", image)
    (tmp_path / "locked").mkdir(mode=0o555)
    output = tmp_path / "locked" / "out.zarr"
    done = run("apply", source, output, "--table", "erode")
    assert done.stderr == f"nbrmapc: error: cannot write {str(output)!r}: permission denied\n"


@pytest.mark.parametrize("setting", ["abc", "0", "-2", "1.5"])
def test_a_bad_worker_count_is_named_with_its_value(tmp_path, image, setting, monkeypatch):
    monkeypatch.setenv("DASK_NUM_WORKERS", setting)
    done = run("apply", store(tmp_path / "in.zarr", image), tmp_path / "out.zarr", "--table", "erode")
    assert done.returncode == 1
    assert f"DASK_NUM_WORKERS is {setting!r}" in done.stderr and done.stderr.count("\n") == 1
    assert not (tmp_path / "out.zarr").exists() and temporaries(tmp_path) == []


def _closed_port():
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        return listener.getsockname()[1]


@pytest.mark.parametrize("how", ["option", "environment"])
def test_a_scheduler_that_refuses_is_named_at_once(tmp_path, image, how, monkeypatch):
    address = f"tcp://127.0.0.1:{_closed_port()}"
    options = ["--scheduler", address] if how == "option" else []
    if how == "environment":
        monkeypatch.setenv("DASK_SCHEDULER_ADDRESS", address)
    done = run(
        "apply", store(tmp_path / "in.zarr", image), tmp_path / "out.zarr", "--table", "erode", *options
    )
    assert done.returncode == 1
    assert done.stderr.startswith(
        f"nbrmapc: error: cannot reach the dask scheduler at {address} ("
    ), done.stderr
    # The advice starts a scheduler whose every server, its dashboard included, listens here only.
    assert "(dask-scheduler --host 127.0.0.1 --dashboard-address 127.0.0.1:0)" in done.stderr
    assert "unexpected" not in done.stderr and done.stderr.count("\n") == 1
    assert not (tmp_path / "out.zarr").exists() and temporaries(tmp_path) == []


def _dead_pid():
    child = subprocess.Popen([sys.executable, "-c", "pass"])
    child.wait()
    return child.pid


def test_a_later_run_removes_the_temporaries_of_killed_runs_only(tmp_path, image):
    stale = tmp_path / f".out.zarr.{_dead_pid()}.abc123.part"
    running = tmp_path / f".out.zarr.{os.getpid()}.def456.part"
    other = tmp_path / f".other.zarr.{_dead_pid()}.ghi789.part"
    for folder in (stale, running, other):
        (folder / "0.zarr").mkdir(parents=True)
        (folder / "0.zarr" / "0.0").write_bytes(b"chunk")
    done = run("apply", store(tmp_path / "in.zarr", image), tmp_path / "out.zarr", "--table", "erode")
    assert done.returncode == 0, done.stderr
    assert temporaries(tmp_path) == sorted([running.name, other.name])


# Runs the command line with every rename that touches OUTPUT followed by a SIGKILL of the process:
# the narrowest window of a replacement. With "two renames" the system's exchange is taken away.
_KILLED_AT_THE_REPLACEMENT = """
import os, signal, sys
import nbrmapc.cli.store_run as store_run
from nbrmapc.cli.main import main

target, mode = os.path.abspath(sys.argv[1]), sys.argv[2]

def killed_after(step):
    def run(source, destination, *rest):
        done = step(source, destination, *rest)
        if target in (os.path.abspath(source), os.path.abspath(destination)):
            os.kill(os.getpid(), signal.SIGKILL)
        return done
    return run

os.replace, os.rename = killed_after(os.replace), killed_after(os.rename)
if hasattr(store_run, "exchange"):
    store_run.exchange = killed_after(store_run.exchange) if mode == "exchange" else lambda *paths: False
sys.exit(main(sys.argv[3:]))
"""


@pytest.mark.parametrize("mode", ["exchange", "two renames"])
def test_a_run_killed_while_it_replaces_output_never_loses_it(tmp_path, image, previous, mode):
    source = store(tmp_path / "in.zarr", image)
    killed = subprocess.run(
        [sys.executable, "-c", _KILLED_AT_THE_REPLACEMENT, previous, mode, "apply", source, previous,
         "--table", "erode"],
        capture_output=True,
        text=True,
        timeout=120,
        check=False,
    )
    assert killed.returncode == -signal.SIGKILL, killed.stderr
    result = nbrmapc.apply(image, "erode")
    if mode == "exchange":  # one step: OUTPUT is the new store at once
        np.testing.assert_array_equal(zarr.open(str(previous), mode="r")[:], result)
    # A later run to the same OUTPUT cleans up after the killed one, and fails itself.
    damage("in.zarr", "1.2", lambda data: b"")(str(source))
    done = run("apply", source, previous, "--table", "erode")
    assert done.returncode == 1 and "chunk 1.2 is damaged" in done.stderr, done.stderr
    kept = result if mode == "exchange" else ~image
    np.testing.assert_array_equal(zarr.open(str(previous), mode="r")[:], kept)
    assert temporaries(tmp_path) == []


def test_a_killed_runs_set_aside_output_goes_back_when_output_is_missing(tmp_path, image):
    output = tmp_path / "out.zarr"
    killed = tmp_path / f".out.zarr.{_dead_pid()}.abc123.part"
    killed.mkdir()
    store(killed / "replaced", ~image)
    store(killed / "0.zarr", image)
    done = run("apply", tmp_path / "missing.zarr", output, "--table", "erode")
    assert done.returncode == 1 and "cannot read store" in done.stderr
    np.testing.assert_array_equal(zarr.open(str(output), mode="r")[:], ~image)
    assert temporaries(tmp_path) == []


def run_here(capsys, *args):
    """The command line in this process, for a test that changes what the run sees while it runs."""
    from nbrmapc.cli.main import main

    status = main([str(arg) for arg in args])
    return status, capsys.readouterr().err


def while_computing(monkeypatch, change):
    """Makes `change()` once the run has checked its paths and computes."""
    import nbrmapc.stores

    rounds = nbrmapc.stores.store_rounds

    def computing(*args, **options):
        change()
        return rounds(*args, **options)

    monkeypatch.setattr(nbrmapc.stores, "store_rounds", computing)


def a_folder(path):
    path.mkdir()
    (path / "notes.txt").write_text("mine")


def an_empty_folder(path):
    path.mkdir()


def a_group_for_the_array(path):
    shutil.rmtree(path, ignore_errors=True)
    zarr.open_group(str(path), mode="w").create_dataset("inner", data=np.ones((2, 2), dtype=bool))


def contents(path):
    return sorted(str(found.relative_to(path)) for found in path.rglob("*"))


@pytest.mark.parametrize(
    "made, existing, kind",
    [
        (a_folder, False, "a folder that is not a Zarr array"),
        (an_empty_folder, False, "a folder that is not a Zarr array"),
        (a_group_for_the_array, True, "a Zarr group"),
    ],
    ids=["folder", "empty folder", "group"],
)
def test_what_comes_at_output_while_the_run_computes_is_never_replaced(
    tmp_path, image, monkeypatch, capsys, made, existing, kind
):
    source, output = store(tmp_path / "in.zarr", image), tmp_path / "out.zarr"
    if existing:
        store(output, ~image)
    while_computing(monkeypatch, lambda: made(output))
    status, stderr = run_here(capsys, "apply", source, output, "--table", "erode", "--iterations", "2")
    assert status == 1
    assert stderr == (
        f"nbrmapc: error: OUTPUT {str(output)!r} is {kind}; only a Zarr array is replaced: "
        "remove it or name another OUTPUT\n"
    )
    made(expected := tmp_path / "expected")
    assert contents(output) == contents(expected)
    assert temporaries(tmp_path) == []


@pytest.mark.parametrize("mode", ["exchange", "two renames"])
def test_a_group_that_comes_between_the_last_check_and_the_replacement_is_put_back(
    tmp_path, image, previous, monkeypatch, capsys, mode
):
    import nbrmapc.cli.store_run as store_run

    exchange = store_run.exchange

    def group_first(first, second):
        a_group_for_the_array(previous)
        return exchange(first, second) if mode == "exchange" else False

    monkeypatch.setattr(store_run, "exchange", group_first)
    source = store(tmp_path / "in.zarr", image)
    status, stderr = run_here(capsys, "apply", source, previous, "--table", "erode")
    assert status == 1 and "is a Zarr group; only a Zarr array is replaced" in stderr, stderr
    assert zarr.open(str(previous), mode="r")["inner"][:].all()
    assert temporaries(tmp_path) == []


def written_an_hour_ago(folder):
    """A store as one written well before the run: any file written during it has another time."""
    earlier = time.time() - 3600
    for root, _, names in os.walk(folder):
        for name in names:
            os.utime(os.path.join(root, name), (earlier, earlier))
    return folder


def a_chunk_removed(source):
    os.unlink(os.path.join(source, "1.2"))


def a_chunk_added(source):
    # Missing from the start, so read as the fill value, had it not come while the run read the store.
    store(os.path.join(os.path.dirname(source), "donor.zarr"), np.ones((45, 38), dtype=bool))
    shutil.copyfile(os.path.join(os.path.dirname(source), "donor.zarr", "0.0"), os.path.join(source, "0.0"))


def the_store_written_again(source):
    store(source, np.ones((45, 38), dtype=bool))


def the_store_removed(source):
    shutil.rmtree(source)


def replaced_by_a_run_whose_output_it_is(source):
    other = store(os.path.join(os.path.dirname(source), "other.zarr"), np.ones((45, 38), dtype=bool))
    assert run("apply", other, source, "--table", "erode").returncode == 0


def its_metadata_written_again(source):
    rewrite_metadata(fill_value=1)(source)


@pytest.mark.parametrize(
    "change, what",
    [
        (a_chunk_removed, "a chunk file was removed, added or written again"),
        (a_chunk_added, "a chunk file was removed, added or written again"),
        # zarr makes the folder and the same .zarray again, which may get the old ones' inodes.
        (the_store_written_again, "it was replaced by another folder|its .zarray was .*|a chunk .*"),
        (the_store_removed, "it was removed"),
        (replaced_by_a_run_whose_output_it_is, "it was replaced by another folder"),
        (its_metadata_written_again, r"its \.zarray was written again"),
    ],
    ids=["chunk removed", "chunk added", "written again", "removed", "replaced by a run", "metadata"],
)
@pytest.mark.parametrize("fill_value", [0, None])
def test_an_input_store_changed_while_the_run_reads_it_is_refused(
    tmp_path, image, previous, monkeypatch, capsys, change, what, fill_value
):
    source = written_an_hour_ago(store(tmp_path / "in.zarr", image, fill_value=fill_value))
    if change is a_chunk_added:
        if fill_value is None:
            pytest.skip("a store without a fill value cannot miss a chunk from the start")
        os.unlink(source / "0.0")
    while_computing(monkeypatch, lambda: change(str(source)))
    status, stderr = run_here(capsys, "apply", source, previous, "--table", "erode", "--iterations", "2")
    assert status == 1
    assert re.fullmatch(
        f"nbrmapc: error: INPUT {re.escape(repr(str(source)))} changed while the run read it \\(({what})\\), "
        "so the result would mix two states of it; OUTPUT is left as it was: run again once nothing "
        "writes INPUT\n",
        stderr,
    ), stderr
    assert_left_as_it_was(tmp_path, previous, image)


def test_an_input_store_changed_while_it_is_read_whole_is_refused(tmp_path, image, monkeypatch, capsys):
    import nbrmapc.cli.store_run as store_run

    source = store(tmp_path / "in.zarr", image)
    read_chunk = store_run.read_chunk

    def removing_a_chunk(*args):
        if os.path.exists(source / "1.2"):
            a_chunk_removed(str(source))
        return read_chunk(*args)

    monkeypatch.setattr(store_run, "read_chunk", removing_a_chunk)
    status, stderr = run_here(capsys, "apply", source, tmp_path / "out.png", "--table", "erode")
    assert status == 1 and "changed while the run read it (a chunk file was removed" in stderr, stderr
    assert not (tmp_path / "out.png").exists()


def _wait_for(condition, process, timeout=120):
    """Polls until `condition()` holds; the process must still be running then."""
    deadline = time.monotonic() + timeout
    while not condition():
        assert process.poll() is None, process.communicate()
        if time.monotonic() > deadline:
            _fail_and_kill(process, f"what the test waits for did not happen in {timeout} s")
        time.sleep(0.001)
    return True


def _stderr_when_ended(process, timeout=120):
    """What the process wrote to stderr once it has ended; a process that does not end is killed."""
    try:
        return process.communicate(timeout=timeout)[1]
    except subprocess.TimeoutExpired:
        _fail_and_kill(process, f"the run did not end within {timeout} s of the signal")


def _fail_and_kill(process, why):
    process.kill()
    pytest.fail(f"{why}; it wrote: {process.communicate()[1]!r}")


def _chunk_written(folder):
    def found():
        for entry in os.listdir(folder):
            if entry.endswith(".part"):
                for root, _, names in os.walk(os.path.join(folder, entry)):
                    if any(not name.startswith(".") for name in names):
                        return True
        return False

    return found


@pytest.mark.parametrize("attempt", range(3))
@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM], ids=lambda s: s.name)
def test_a_signal_while_chunks_are_written_leaves_nothing_behind(tmp_path, rng, signal_number, attempt):
    # Enough chunks and passes that the run is still writing when the signal comes.
    board = rng.random((2048, 2048)) < 0.5
    source = store(tmp_path / "in.zarr", board, (128, 128))
    previous = store(tmp_path / "out.zarr", board[:64, :64], (32, 32))
    args = command("apply", source, previous, "--table", "erode", "--iterations", "100")
    with subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as process:
        _wait_for(_chunk_written(str(tmp_path)), process)
        process.send_signal(signal_number)
        stderr = _stderr_when_ended(process)
    assert process.returncode == -signal_number, stderr
    assert stderr == f"nbrmapc: error: stopped by {signal_number.name}\n"
    assert temporaries(tmp_path) == []
    np.testing.assert_array_equal(zarr.open(str(previous), mode="r")[:], board[:64, :64])


def test_a_signal_while_the_old_output_is_removed_leaves_nothing_behind(tmp_path, image):
    # An old output of many chunk files takes a while to remove once the new one is in place.
    old = tmp_path / "out.zarr"
    old.mkdir()
    (old / ".zarray").write_text(
        json.dumps(
            {
                "zarr_format": 2,
                "shape": [150, 100],
                "chunks": [1, 1],
                "dtype": "|b1",
                "compressor": None,
                "fill_value": 0,
                "filters": None,
                "order": "C",
            }
        )
    )
    for row in range(150):
        for col in range(100):
            (old / f"{row}.{col}").write_bytes(b"\x01")
    source = store(tmp_path / "in.zarr", image)
    args = command("apply", source, old, "--table", "erode")
    with subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as process:
        _wait_for(lambda: '"chunks": [\n        16' in _text(old / ".zarray"), process)
        process.send_signal(signal.SIGTERM)
        _stderr_when_ended(process)
    assert process.returncode in (0, -signal.SIGTERM)
    assert temporaries(tmp_path) == []
    np.testing.assert_array_equal(zarr.open(str(old), mode="r")[:], nbrmapc.apply(image, "erode"))


def _text(path):
    try:
        return path.read_text()
    except OSError:
        return ""
