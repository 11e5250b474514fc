"""Every result pickles, compares and prints, so that it travels between processes."""

import pickle

import numpy as np

import lumo
from conftest import SOURCE


def test_results_survive_pickling():
    path = SOURCE / "samples" / "limits-change.log"
    scans = list(lumo.open_log(path))
    arrays = lumo.read_log(path)
    damage = lumo.Damage(101, "checksum_mismatch", "checksum mismatch")
    for scan in (scans[0], scans[150]):
        copy = pickle.loads(pickle.dumps(scan))
        assert (copy.index, copy.line, copy.timestamp) == (scan.index, scan.line, scan.timestamp)
        assert np.array_equal(copy.distances, scan.distances)
        assert np.array_equal(copy.angles, scan.angles)
        assert copy.parameters == scan.parameters
        assert np.array_equal(copy.points(), scan.points())
    copy = pickle.loads(pickle.dumps(arrays))
    for name in ("index", "line", "timestamp", "lengths", "distances", "parameter_index",
                 "damaged", "angles"):
        assert np.array_equal(getattr(copy, name), getattr(arrays, name)), name
    assert copy.parameters == arrays.parameters and len(copy.parameters) == 2
    assert copy.to_pandas().equals(arrays.to_pandas())
    assert pickle.loads(pickle.dumps(damage)) == damage
    assert hash(pickle.loads(pickle.dumps(scans[0].parameters))) == hash(scans[0].parameters)
    # The functions too, by name, for a pool of worker processes.
    for function in (lumo.open_log, lumo.read_log, lumo.check, lumo.info):
        assert pickle.loads(pickle.dumps(function)) is function


def test_results_print_what_they_hold():
    scan = next(iter(lumo.open_log(SOURCE / "samples" / "single-shot.log")))
    assert repr(scan) == "<lumo.Scan 0: timestamp 48200, 726 steps, intact>"
    assert repr(scan.parameters).startswith("Parameters(model='DAX-17KQ")
    assert eval(repr(scan.parameters), {"Parameters": lumo.Parameters}) == scan.parameters
    assert repr(lumo.Damage(3, "truncated", "x")) == "Damage(line=3, kind='truncated', what='x')"
    assert type(scan).__module__ == "lumo" and type(scan).__name__ == "Scan"


def test_readings_are_shared_nowhere_and_angles_cannot_be_changed():
    first, second = list(lumo.open_log(SOURCE / "samples" / "single-shot.log"))[:2]
    first.distances[44] = -1  # a scan's own array, no other's
    assert second.distances[44] != -1
    assert not first.angles.flags.writeable
