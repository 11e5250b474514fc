"""Logs read from Python decode exactly as the player and rimo-log decode them: the samples
as their .decoded files and rimo-log export say, damage as rimo-log check names it, and the
summary as rimo-log info --json gives it."""

import io
import json
import os

import numpy as np
import pandas as pd
import pytest

import lumo
from conftest import SAMPLES, SOURCE, checked_lines, recorded_log, rimo_log


def sample(name):
    return str(SOURCE / "samples" / f"{name}.log")


def decoded_lines(name):
    with open(SOURCE / "samples" / f"{name}.decoded") as text:
        return [[int(field) for field in line.split()] for line in text]


@pytest.mark.parametrize("name", SAMPLES)
def test_sample_scans_are_the_decoded_file(name):
    expected = decoded_lines(name)
    scans = list(lumo.open_log(sample(name)))
    assert len(scans) == len(expected) > 100
    arrays = lumo.read_log(sample(name))
    for row, (scan, want) in enumerate(zip(scans, expected)):
        assert [scan.index, -1 if scan.timestamp is None else scan.timestamp] == want[:2]
        assert scan.distances.dtype == np.int64 and scan.distances.tolist() == want[2:]
        assert len(scan.angles) == len(scan.distances)
        assert scan.damage == []
        assert [arrays.index[row], arrays.timestamp[row]] == want[:2]
        assert arrays.distances[row, :arrays.lengths[row]].tolist() == want[2:]
        assert arrays.angles[arrays.parameter_index[row]][44] == scan.angles[44]
        assert arrays.parameters[arrays.parameter_index[row]] == scan.parameters


@pytest.mark.parametrize("name", SAMPLES)
def test_sample_table_is_the_export(name, tmp_path):
    for cartesian in (False, True):
        csv = tmp_path / f"{name}-{cartesian}.csv"
        done = rimo_log("export", sample(name), "-o", csv, *(["--cartesian"] if cartesian else []))
        assert done.returncode == 0, done.stderr
        exported = pd.read_csv(csv, float_precision="round_trip")
        table = lumo.read_log(sample(name)).to_pandas(cartesian=cartesian)
        pd.testing.assert_frame_equal(table, exported, check_exact=True)
    # The points of a scan are the export's x and y of that scan.
    scan = next(iter(lumo.open_log(sample(name))))
    first = exported[exported.scan == 0]
    assert scan.points().tolist() == first[["x_mm", "y_mm"]].astype(float).values.tolist()


@pytest.mark.parametrize("name", SAMPLES)
def test_info_is_rimo_logs_json(name):
    done = rimo_log("info", "--json", sample(name))
    assert done.returncode == 0, done.stderr
    assert lumo.info(sample(name)) == json.loads(done.stdout)


def flip(lines, at):
    """The first data character of line `at` changed after its checksum was made."""
    line = lines[at]
    lines[at] = ("1" if line[0] == "0" else "0") + line[1:]


def scan_line(lines, n, offset):
    """The line number (from 0) of line `offset` of the n-th scan block."""
    starts = [i for i, text in enumerate(lines) if text.startswith("GD") or text.startswith("MD")]
    return starts[n] + offset


# Each row damages a recorded log of 30 scans in its own way.
DAMAGE = {
    "checksum": lambda lines: flip(lines, scan_line(lines, 3, 4)),
    "truncated": lambda lines: lines.pop(scan_line(lines, 5, 5)),
    "first_truncated": lambda lines: lines.pop(scan_line(lines, 0, 5)),
    "parameters": lambda lines: flip(lines, lines.index("PP") + 3),
    "empty_block": lambda lines: lines.insert(scan_line(lines, 10, 0), ""),
    "long_line": lambda lines: lines.insert(scan_line(lines, 12, 3), "0" * 70000),
    "echo": lambda lines: lines.__setitem__(scan_line(lines, 2, 0), "GD00440725X1"),
    "several": lambda lines: [flip(lines, scan_line(lines, n, 4)) for n in (1, 8, 20)],
}


@pytest.mark.parametrize("how", DAMAGE)
def test_damage_is_named_as_rimo_log_check_names_it(how, tmp_path):
    path = str(recorded_log(tmp_path / "intact.log", "--scans", 30))
    with open(path) as text:
        lines = text.read().split("\n")
    DAMAGE[how](lines)
    damaged = str(tmp_path / f"{how}.log")
    with open(damaged, "w") as text:
        text.write("\n".join(lines))

    expected = checked_lines(damaged)
    assert expected, "the damage put in shows"
    found = lumo.check(damaged)
    assert [(d.line, d.what) for d in found] == expected
    assert all(d.kind and d.kind != "no_scans" for d in found)
    # Each damage bears on a scan; read_log names the same and marks those scans.
    on_scans = [d for scan in lumo.open_log(damaged) for d in scan.damage]
    assert on_scans == found
    arrays = lumo.read_log(damaged)
    assert arrays.damage == found
    # Rows as the scans decoded, a shorter one padded (a longer one after it widens all).
    for row, scan in enumerate(lumo.open_log(damaged)):
        assert arrays.lengths[row] == len(scan.distances)
        assert arrays.distances[row, :len(scan.distances)].tolist() == scan.distances.tolist()
        assert not arrays.distances[row, len(scan.distances):].any()
    assert arrays.damaged.tolist() == [bool(scan.damage) for scan in lumo.open_log(damaged)]
    assert arrays.damaged.any()


def test_a_file_without_scans_holds_none(tmp_path):
    text = tmp_path / "notes.txt"
    text.write_text("not a log\nat all\n")
    found = lumo.check(text)
    assert [(d.line, d.what) for d in found] == checked_lines(str(text))
    assert (found[-1].line, found[-1].kind, found[-1].what) == (0, "no_scans", "holds no scans")
    assert list(lumo.open_log(text)) == []
    arrays = lumo.read_log(text)
    assert len(arrays) == 0 and arrays.distances.shape[0] == 0
    assert len(arrays.to_pandas()) == 0
    assert lumo.info(text)["scans"]["total"] == 0


@pytest.fixture
def unreadable(tmp_path):
    (tmp_path / "folder").mkdir()
    os.mkfifo(tmp_path / "pipe")
    return {
        "missing": (tmp_path / "missing.log", FileNotFoundError, "no such file"),
        "inside_a_file": (SOURCE / "README.md" / "a.log", FileNotFoundError, "no such file"),
        "folder": (tmp_path / "folder", IsADirectoryError, "is a folder, not a file"),
        "pipe": (tmp_path / "pipe", lumo.LogError, "is not a regular file (a pipe or a device)"),
        "device": ("/dev/zero", lumo.LogError, "is not a regular file (a pipe or a device)"),
    }


@pytest.mark.parametrize("how", ["missing", "inside_a_file", "folder", "pipe", "device"])
@pytest.mark.parametrize("call", [lumo.open_log, lumo.read_log, lumo.check, lumo.info])
def test_unreadable_files_raise_with_the_librarys_text(how, call, unreadable):
    path, error, text = unreadable[how]
    with pytest.raises(error) as raised:
        call(path)
    assert text in str(raised.value) and str(path) in str(raised.value)
    assert isinstance(raised.value, OSError)


def test_a_file_without_read_permission_raises_permission_error(tmp_path):
    if os.geteuid() == 0:
        pytest.skip("root reads every file")
    path = tmp_path / "secret.log"
    path.write_text("QT\n")
    path.chmod(0)
    with pytest.raises(PermissionError, match="cannot be read"):
        lumo.open_log(path)


def test_iterating_closes_and_can_stop_early():
    with lumo.open_log(sample("single-shot")) as log:
        assert next(log).index == 0
        assert next(log).index == 1
    with pytest.raises(StopIteration):
        next(log)
