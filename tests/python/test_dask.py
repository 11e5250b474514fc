"""The README's example of many logs on Dask, run on a LocalCluster of worker processes on
127.0.0.1 over some dozens of recorded logs (a few of them damaged), gives what a serial
run over the same logs gives."""

import faulthandler
import re

import pandas as pd
import pytest

import lumo
from conftest import SOURCE, WAIT, recorded_log

distributed = pytest.importorskip("distributed")


def readme_example():
    """The README's Python block that maps lumo over a folder of logs with a client."""
    readme = (SOURCE / "README.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", readme, re.S)
    found = [block for block in blocks if "client.map(lumo.check" in block]
    assert len(found) == 1, "one README example maps lumo.check over a folder"
    return found[0]


def make_logs(folder, count=36):
    for n in range(count):
        options = ["--scans", 5 + n % 7, "--time-origin", 1000 * n]
        if n % 3 == 1:
            options += ["--mode", "continuous"]
        if n % 5 == 2:
            options += ["--pp-change-at", 3]
        path = recorded_log(folder / f"run-{n:02}.log", *options)
        if n % 4 == 3:  # a flipped character in a scan's data
            lines = path.read_text().split("\n")
            at = max(i for i, line in enumerate(lines) if line.startswith(("GD", "MD"))) + 4
            lines[at] = ("1" if lines[at][0] == "0" else "0") + lines[at][1:]
            path.write_text("\n".join(lines))


def test_a_folder_of_logs_on_a_cluster_gives_what_a_serial_run_gives(tmp_path):
    folder = tmp_path / "recordings"
    folder.mkdir()
    make_logs(folder)
    code = readme_example()
    # The whole run is bounded, the cluster's start and every gather included.
    faulthandler.dump_traceback_later(4 * WAIT, exit=True)
    try:
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      host="127.0.0.1", dashboard_address=None,
                                      local_directory=str(tmp_path / "dask")) as cluster, \
                distributed.Client(cluster, timeout=WAIT) as client:
            on_cluster = {"__name__": "readme_example", "client": client, "folder": folder}
            exec(code, on_cluster)
    finally:
        faulthandler.cancel_dump_traceback_later()

    logs = sorted(str(path) for path in folder.glob("*.log"))
    assert len(logs) == 36
    serial = {path: lumo.check(path) for path in logs}
    assert on_cluster["checked"] == serial
    assert sum(1 for damage in serial.values() if damage) == 9
    table = pd.DataFrame([on_cluster["summary"](path) for path in logs])
    pd.testing.assert_frame_equal(on_cluster["table"], table)
