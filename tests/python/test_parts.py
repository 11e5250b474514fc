"""A large log is read by read_log in parts decoded at the same time; wherever the log is
cut, the parts give exactly the columns one decoder gives: damaged logs, parameters that
change or are refused mid-log, answers that make the next scan unread, scans of different
lengths, CR LF line ends, damage after the last scan."""

import os

import numpy as np
import pytest

import lumo
from lumo import _lumo
from conftest import SAMPLES, SOURCE, recorded_log


def blocks_of(path):
    """The log's blocks, each its lines joined by LF (the recorder's layout)."""
    with open(path) as text:
        return [block for block in text.read().split("\n\n") if block]


def written(path, blocks, end="\n\n"):
    with open(path, "w", newline="") as text:
        text.write("\n\n".join(blocks) + end)
    return str(path)


def scan_indices(blocks):
    return [i for i, block in enumerate(blocks) if block[0] in "GM" and block.count("\n") >= 2]


def recording(tmp_path, *options, scans=40):
    path = tmp_path / ("-".join(["rec", str(scans), *map(str, options)]) + ".log")
    return str(path if path.exists() else recorded_log(path, "--scans", scans, *options))


def parameter_block(path, which=0):
    return [block for block in blocks_of(path) if block.startswith("PP")][which]


def with_blocks_before_scans(tmp_path, name, block, at):
    """A recording with `block` put in before the scans numbered in `at`."""
    blocks = blocks_of(recording(tmp_path))
    scans = scan_indices(blocks)
    for n in sorted(at, reverse=True):
        blocks.insert(scans[n], block)
    return written(tmp_path / name, blocks)


def changed_lines(tmp_path, name, change):
    """A recording whose scan blocks' lines `change` alters (a list of lines, in place)."""
    blocks = blocks_of(recording(tmp_path))
    for n, i in enumerate(scan_indices(blocks)):
        lines = blocks[i].split("\n")
        change(n, lines)
        blocks[i] = "\n".join(lines)
    return written(tmp_path / name, blocks)


def flipped(line):
    return ("1" if line[0] == "0" else "0") + line[1:]


def damaged(tmp_path):
    def change(n, lines):
        if n in (0, 9):
            lines.pop(5)  # truncated, the first scan among them
        elif n in (3, 17):
            lines[4] = flipped(lines[4])  # checksum
        elif n == 12:
            lines[0] = "GD00440725X1"  # echo
        elif n == 25:
            lines.insert(3, "0" * 70000)  # a line beyond the reader's bound
    return changed_lines(tmp_path, "damaged.log", change)


def longer_scans(tmp_path):
    """Later scans with a data line twice: more values than the echo asks for, rows wider
    than those of the first scans."""
    def change(n, lines):
        if n > 16 and n % 7 == 3:
            lines.insert(6, lines[5])
    return changed_lines(tmp_path, "longer.log", change)


def shorter_scans(tmp_path):
    """Every scan without its last data line."""
    return changed_lines(tmp_path, "shorter.log", lambda n, lines: lines.pop())


def parameters_back_and_forth(tmp_path):
    changed = parameter_block(recording(tmp_path, "--pp-change-at", 1), -1)
    blocks = blocks_of(recording(tmp_path))
    first = parameter_block(recording(tmp_path))
    scans = scan_indices(blocks)
    for n in sorted(range(4, 40, 4), reverse=True):
        blocks.insert(scans[n], changed if n % 8 == 4 else first)
    return written(tmp_path / "back-and-forth.log", blocks)


def refused_parameters(tmp_path):
    """The limits change, then a parameter block without its last line is refused."""
    blocks = blocks_of(recording(tmp_path, "--pp-change-at", 10))
    refused = "\n".join(parameter_block(recording(tmp_path)).split("\n")[:-1])
    blocks.insert(scan_indices(blocks)[25], refused)
    return written(tmp_path / "refused.log", blocks)


def mixed_kinds(tmp_path):
    """Single shots, then a continuous capture with its acknowledgement."""
    single = blocks_of(recording(tmp_path))
    stream = blocks_of(recording(tmp_path, "--mode", "continuous"))
    return written(tmp_path / "mixed.log", single + stream[2:])


def crlf(tmp_path):
    blocks = blocks_of(damaged(tmp_path))
    return written(tmp_path / "crlf.log", [b.replace("\n", "\r\n") for b in blocks], "\r\n\r\n")


def lone_cr_lines(tmp_path):
    """Blocks closed by a line of a lone CR, which reads as an empty line."""
    blocks = blocks_of(recording(tmp_path))
    text = "\n\r\n".join(blocks) + "\n\r\n"
    path = tmp_path / "lone-cr.log"
    path.write_bytes(text.encode())
    return str(path)


def damage_after_the_last_scan(tmp_path):
    blocks = blocks_of(recording(tmp_path))
    return written(tmp_path / "trailing.log", blocks + ["XX0", "YY1\nZZ2"], "\n")


def cut_inside_a_scan(tmp_path):
    text = open(recording(tmp_path)).read()
    path = tmp_path / "cut.log"
    path.write_text(text[:len(text) - 700])
    return str(path)


LOGS = {
    **{f"sample_{name}": (lambda tmp_path, name=name: str(SOURCE / "samples" / f"{name}.log"))
       for name in SAMPLES},
    "single_shot": lambda tmp_path: recording(tmp_path),
    "continuous": lambda tmp_path: recording(tmp_path, "--mode", "continuous"),
    "parameters_change": lambda tmp_path: recording(tmp_path, "--pp-change-at", 20),
    "parameters_back_and_forth": parameters_back_and_forth,
    "refused_parameters": refused_parameters,
    "laser_on_answers_mid_log":
        lambda tmp_path: with_blocks_before_scans(tmp_path, "bm.log", "BM\n00P", [5, 6, 21, 33]),
    "acknowledgement_mid_log":
        lambda tmp_path: with_blocks_before_scans(tmp_path, "ack.log", "MD0044072501000\n00P",
                                                  [15, 30]),
    "empty_blocks": lambda tmp_path: with_blocks_before_scans(tmp_path, "empty.log", "", [8, 30]),
    "unknown_answers": lambda tmp_path: with_blocks_before_scans(tmp_path, "junk.log", "XY\n00",
                                                                 [2, 19]),
    "damaged": damaged,
    "longer_scans": longer_scans,
    "shorter_scans": shorter_scans,
    "mixed_kinds": mixed_kinds,
    "crlf": crlf,
    "lone_cr_lines": lone_cr_lines,
    "damage_after_the_last_scan": damage_after_the_last_scan,
    "cut_inside_a_scan": cut_inside_a_scan,
}


def assert_same_columns(whole, parted, what):
    assert whole.keys() == parted.keys()
    for key, value in whole.items():
        if key == "decoders":
            continue
        if isinstance(value, np.ndarray):
            got = parted[key]
            assert got.dtype == value.dtype and got.shape == value.shape, (what, key)
            assert np.array_equal(got, value), (what, key)
        else:
            assert parted[key] == value, (what, key)


@pytest.mark.parametrize("log", LOGS)
def test_parts_give_what_one_decoder_gives(log, tmp_path):
    path = LOGS[log](tmp_path)
    whole = _lumo._read_log(path, parts=1)
    assert whole["decoders"] == 1 and len(whole["index"]) > 0
    # Down to a cut in nearly every block.
    for parts in (2, 3, 7, os.path.getsize(path) // 40):
        for threads in (1, 4):
            parted = _lumo._read_log(path, threads=threads, parts=parts)
            assert parted["decoders"] > 1, "read in parts"
            assert_same_columns(whole, parted, f"{parts} parts on {threads} threads")


def test_a_log_of_many_parameter_blocks_is_read_on_one_decoder(tmp_path):
    # Every part would read each of them first; one decoder reads the log instead.
    blocks = blocks_of(recording(tmp_path, scans=80))
    first = parameter_block(recording(tmp_path))
    for i in reversed(scan_indices(blocks)):
        blocks.insert(i, first)
    path = written(tmp_path / "many.log", blocks)
    parted = _lumo._read_log(path, threads=4, parts=8)
    assert parted["decoders"] == 1
    assert_same_columns(_lumo._read_log(path, parts=1), parted, "many parameter blocks")


def test_read_log_takes_a_count_of_threads():
    path = SOURCE / "samples" / "intel-lab.log"
    one = lumo.read_log(path, threads=1)
    assert np.array_equal(lumo.read_log(path, threads=3).distances, one.distances)
    for wrong, error in ((0, ValueError), (-2, ValueError), (1.5, TypeError), ("2", TypeError)):
        with pytest.raises(error):
            lumo.read_log(path, threads=wrong)
