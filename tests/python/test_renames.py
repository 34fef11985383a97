"""Renames that never leave a path missing: the exchange of two paths, and a rename that never replaces."""

import ctypes
import errno

import pytest

from nbrmapc.cli import renames


def folder(path, content):
    path.mkdir()
    (path / "file").write_text(content)
    return path


def content(path):
    return (path / "file").read_text()


def test_an_exchange_swaps_two_folders_in_one_step(tmp_path):
    first, second = folder(tmp_path / "first", "one"), folder(tmp_path / "second", "two")
    if not renames.exchange(first, second):
        pytest.skip("this filesystem cannot exchange two paths")
    assert (content(first), content(second)) == ("two", "one")


def failing_renameat2(number):
    def call(*args):
        ctypes.set_errno(number)
        return -1

    return lambda: call


@pytest.mark.parametrize("number", [errno.EINVAL, errno.ENOSYS, errno.EOPNOTSUPP], ids=errno.errorcode.get)
def test_where_the_system_cannot_exchange_nothing_moves(tmp_path, monkeypatch, number):
    monkeypatch.setattr(renames, "_renameat2", failing_renameat2(number))
    first, second = folder(tmp_path / "first", "one"), folder(tmp_path / "second", "two")
    assert renames.exchange(first, second) is False
    assert (content(first), content(second)) == ("one", "two")


def test_another_failure_of_an_exchange_is_raised_with_both_paths(tmp_path, monkeypatch):
    monkeypatch.setattr(renames, "_renameat2", failing_renameat2(errno.EACCES))
    with pytest.raises(PermissionError) as raised:
        renames.exchange(tmp_path / "first", tmp_path / "second")
    assert raised.value.filename == str(tmp_path / "first")
    assert raised.value.filename2 == str(tmp_path / "second")


@pytest.mark.parametrize("supported", [True, False], ids=["renameat2", "check then rename"])
def test_a_rename_to_a_new_name_never_replaces(tmp_path, monkeypatch, supported):
    if not supported:
        monkeypatch.setattr(renames, "_renameat2", failing_renameat2(errno.EINVAL))
    source, taken = folder(tmp_path / "source", "new"), folder(tmp_path / "taken", "old")
    (tmp_path / "empty").mkdir()
    for target in (taken, tmp_path / "empty"):
        with pytest.raises(FileExistsError):
            renames.rename_new(source, target)
    assert (content(source), content(taken)) == ("new", "old")
    renames.rename_new(source, tmp_path / "free")
    assert content(tmp_path / "free") == "new" and not source.exists()
