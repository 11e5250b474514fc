"""What the suites share: the programs of the build, logs recorded by the simulated sensor,
and the simulated sensor itself on a pseudo-terminal. Every wait is bounded."""

import os
import pathlib
import select
import signal
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ["RIMO_SOURCE_DIR"])
SAMPLES = ["single-shot", "continuous", "limits-change", "intel-lab"]
WAIT = 60  # seconds: the bound of every wait for a program


def tool(variable):
    path = os.environ.get(variable)
    assert path and os.access(path, os.X_OK), f"{variable} names no program: {path}"
    return path


def run(variable, *args):
    """Runs a program of the build to its end; its CompletedProcess."""
    return subprocess.run([tool(variable), *map(str, args)], capture_output=True, text=True,
                          timeout=WAIT)


def rimo_log(*args):
    return run("RIMO_LOG_TOOL", *args)


def recorded_log(path, *options):
    """A session of the simulated sensor written to path (rimo-sim --record)."""
    done = run("RIMO_SIM_TOOL", "--record", path, *options)
    assert done.returncode == 0, done.stderr
    return path


def checked_lines(path):
    """What rimo-log check names, as (line, what) pairs."""
    done = rimo_log("check", path)
    assert done.returncode in (0, 1), done.stderr
    pairs = []
    for text in done.stdout.splitlines():
        assert text.startswith(f"{path}:"), text
        rest = text[len(f"{path}:"):]
        if rest.startswith(" "):  # "FILE: what", of the file as a whole
            pairs.append((0, rest[1:]))
        else:  # "FILE:LINE: what"
            line, what = rest.split(": ", 1)
            pairs.append((int(line), what))
    return pairs


class SimulatedSensor:
    """rimo-sim on a pseudo-terminal, for as long as the test runs."""

    def __init__(self, *options):
        self.process = subprocess.Popen([tool("RIMO_SIM_TOOL"), *options],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        # Its first line is the terminal's path, printed once the sensor answers.
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT)
        assert ready, "rimo-sim printed no port"
        self.port = self.process.stdout.readline().strip()
        assert self.port.startswith("/dev/"), self.port

    def vanish(self):
        """Ends the sensor, its terminal closing under the controller."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=WAIT)


@pytest.fixture
def sim():
    sensor = SimulatedSensor()
    yield sensor
    sensor.vanish()
