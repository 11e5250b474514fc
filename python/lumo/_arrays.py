"""LogArrays: a whole log as numpy arrays, and its long table for pandas."""

import operator as _operator

import numpy as _np

from lumo import _lumo


class LogArrays:
    """A whole log as numpy arrays, one row per scan, decoded as open_log decodes it.

    index            int64 (n,): the scan's index, from 0
    line             int64 (n,): the line of its block in the log, from 1
    timestamp        int64 (n,): its time stamp [ms] as recorded, -1 when it recorded none
    distances        int64 (n, width): the distances [mm] by step from step 0; a row
                     shorter than the longest is padded with 0 after lengths[i] steps
    lengths          int64 (n,): the steps each scan decoded
    parameters       list of Parameters: each set in force, in the order they came
    parameter_index  int64 (n,): the scan's entry in parameters
    angles           float64 (len(parameters), width): the direction [rad] of each step
                     under each set, so angles[parameter_index[i]] is scan i's
    damaged          bool (n,): damage bears on the scan (Scan.damage is not empty)
    damage           list of Damage: every damaged block, as check names them
    path             the log's path

    It holds these arrays and nothing else, and pickles.
    """

    def __init__(self, path, index, line, timestamp, lengths, distances, parameters,
                 parameter_index, damaged, damage):
        self.path = path
        self.index = index
        self.line = line
        self.timestamp = timestamp
        self.lengths = lengths
        self.distances = distances
        self.parameters = list(parameters)
        self.parameter_index = parameter_index
        self.damaged = damaged
        self.damage = list(damage)
        width = distances.shape[1]
        self.angles = _np.array([p.angles(width) for p in self.parameters],
                                dtype=_np.float64).reshape(len(self.parameters), width)

    def __len__(self):
        return len(self.index)

    def __repr__(self):
        return (f"<lumo.LogArrays {self.path!r}: {len(self)} scans of up to "
                f"{self.distances.shape[1]} steps, {len(self.damage)} damaged blocks>")

    def readings(self, cartesian=False):
        """The readings the scan view keeps, as rimo-log export writes them: a dict of numpy
        columns scan, timestamp_ms, step, angle_rad, distance_mm, and with cartesian x_mm
        and y_mm (the view's frame: the sensor at the origin facing +y) and unwrapped_ms
        (the time stamp with the 24-bit counter's wraps before it added, -1 for a scan
        without one), one entry per reading."""
        columns = _lumo._readings(self.index, self.timestamp, self.lengths, self.distances,
                                  self.parameters, self.parameter_index, cartesian)
        if cartesian:
            rows = _np.searchsorted(self.index, columns["scan"])
            columns["unwrapped_ms"] = self.unwrapped_timestamps()[rows]
        return columns

    def unwrapped_timestamps(self):
        """Each scan's time stamp on the log's time line [ms]: the first as recorded, each
        later one with the counter's wraps before it added (a drop by more than half the
        counter's range is a wrap, not the time going back); -1 where a scan recorded none."""
        return _lumo._unwrapped(_np.asarray(self.timestamp, dtype=_np.int64))

    def to_pandas(self, cartesian=False):
        """The long table rimo-log export writes, as a pandas DataFrame: one row per kept
        reading, columns scan, timestamp_ms, step, angle_rad, distance_mm (and x_mm, y_mm
        and unwrapped_ms with cartesian, NaN for a scan without a time stamp, as pandas
        reads the export's empty field)."""
        import pandas

        columns = self.readings(cartesian)
        placed = columns.get("unwrapped_ms")
        if placed is not None and (placed < 0).any():
            columns["unwrapped_ms"] = _np.where(placed < 0, _np.nan, placed)
        return pandas.DataFrame(columns)


def read_log(path, threads=None):
    """The whole log at path as LogArrays (numpy arrays, a row per scan).

    Decoded as open_log decodes it, without the GIL; memory holds the arrays only. A large
    log is decoded in parts at the same time, on up to `threads` threads (None: as many as
    the processors this process may run on; 1: on the calling thread alone), which give
    the same arrays as one decoder. Raises as open_log does.
    """
    if threads is not None and _operator.index(threads) < 1:
        raise ValueError(f"threads must be at least 1, not {threads!r}")
    columns = _lumo._read_log(path, threads=0 if threads is None else _operator.index(threads))
    del columns["decoders"]
    return LogArrays(**columns)
