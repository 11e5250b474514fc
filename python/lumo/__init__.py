"""lumo: logs and live sensors of RIMO 2.0 laser range sensors, in Python.

Every scan is decoded by the lumo C++ library on the path Rimo Player and rimo-log take,
so a script reads exactly what the player shows:

    import lumo
    for scan in lumo.open_log("run.log"):      # a Scan per scan block, in order
        scan.index, scan.timestamp             # from 0; ms as recorded, or None
        scan.distances, scan.angles            # numpy, one per step from step 0
        scan.points()                          # (n, 2) x, y [mm] of the kept readings
        scan.damage                            # [Damage]; empty when intact
    data = lumo.read_log("run.log")            # LogArrays: the whole log as arrays
    data.to_pandas()                           # the long table rimo-log export writes
    lumo.check("run.log")                      # [Damage], as rimo-log check names them
    lumo.info("run.log")                       # dict: rimo-log info --json
    with lumo.Sensor("/dev/ttyACM0") as sensor:
        sensor.capture()                       # one single shot
        for scan in sensor.stream(count=100):  # the continuous capture
            ...
        sensor.record("run.log", seconds=10)   # as rimo-record records

Files that cannot be read raise FileNotFoundError, IsADirectoryError, PermissionError, or
LogError for one that is not a regular file; a sensor that is not found or stops
answering raises SensorError. Every result pickles, so it travels between processes (a
dask.distributed cluster, multiprocessing).
"""

import json as _json

from lumo import _lumo
from lumo._arrays import LogArrays, read_log
from lumo._lumo import (
    Damage,
    Log,
    LogError,
    Parameters,
    Scan,
    Sensor,
    SensorError,
    Stream,
)

__version__ = _lumo.__version__

__all__ = [
    "Damage",
    "Log",
    "LogArrays",
    "LogError",
    "Parameters",
    "Scan",
    "Sensor",
    "SensorError",
    "Stream",
    "check",
    "info",
    "open_log",
    "read_log",
]


# The functions are Python's own, so that they pickle by name (for Dask and multiprocessing):
# a function of the compiled core would not.


def open_log(path):
    """A Log to iterate: a Scan per scan block of the log at path, damaged ones included, in
    order, each decoded as the player decodes it; one block is read at a time.

    Raises FileNotFoundError, IsADirectoryError or PermissionError for a path that names no
    readable file, LogError for one that is not a regular file (and, while iterating, for a
    read that fails).
    """
    return _lumo.open_log(path)


def check(path):
    """The damage of the log at path, as rimo-log check names it: a Damage per damaged block,
    in order, and one of kind "no_scans" (line 0) for a log without scans; empty when the log
    is intact. Raises as open_log does."""
    return _lumo.check(path)


def info(path):
    """What a log holds, as a dict: the object rimo-log info --json prints.

    Its blocks by kind, its scans (shown, by capture mode, grouping and steps), the time
    its time stamps span, the parameters at the start and where they change, the damaged
    blocks and the gaps in time; lists keep their first 1000 entries beside full counts.
    Raises as open_log does.
    """
    return _json.loads(_lumo._info_json(path))
