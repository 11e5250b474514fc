"""A live session against the simulated sensor: single shots, a stream, a recording, a
sensor that vanishes, Ctrl-C during a stream, and two threads on one sensor. Every wait is
bounded: the stream's own silence limit, the sensor's timeouts, and timeouts here."""

import os
import subprocess
import sys
import textwrap
import threading

import pytest

import lumo
from conftest import WAIT, SimulatedSensor, checked_lines


def test_single_shots_and_a_stream(sim):
    with lumo.Sensor(sim.port) as sensor:
        parameters = sensor.parameters
        assert (parameters.first_step, parameters.last_step) == (44, 725)
        assert any(line.startswith("PROT:RIMO2.0") for line in sensor.version)
        shot = sensor.capture()
        assert len(shot.distances) == parameters.last_step + 1
        assert shot.parameters == parameters and shot.timestamp is not None
        assert len(shot.points()) > 100
        scans = list(sensor.stream(count=5))
        assert len(scans) == 5
        assert [s.index for s in scans] == list(range(shot.index + 1, shot.index + 6))
        times = [s.timestamp for s in scans]
        assert times == sorted(times) and len(set(times)) == 5
        # A stream after a stream, with nothing between.
        assert len(list(sensor.stream(count=2))) == 2
        # The stream has ended: a single shot comes again.
        assert len(sensor.capture().distances) == len(shot.distances)
    assert not sensor.is_open
    with pytest.raises(lumo.SensorError, match="closed"):
        sensor.capture()


def test_a_recording_is_rimo_records(sim, tmp_path):
    log = tmp_path / "run.log"
    with lumo.Sensor(sim.port) as sensor:
        assert sensor.record(log, scans=8) == 8
        with pytest.raises(FileExistsError):
            sensor.record(log, scans=1)
        assert sensor.record(log, scans=3, mode="single", interval=0, replace=True) == 3
        assert sensor.record(tmp_path / "timed.log", seconds=0.5) > 0
        with pytest.raises(ValueError):
            sensor.record(tmp_path / "never.log", seconds=0)
    assert not (tmp_path / "never.log").exists()
    scans = list(lumo.open_log(log))
    assert len(scans) == 3 and all(not s.damage for s in scans)
    assert checked_lines(str(log)) == []
    assert lumo.info(log)["scans"]["single_shot"] == 3


def test_no_sensor_is_named():
    with pytest.raises(lumo.SensorError, match="no sensor") as raised:
        lumo.Sensor("/nonexistent/rimo")
    assert "/nonexistent/rimo" in str(raised.value)


def test_a_sensor_that_vanishes_ends_the_stream_and_the_recording(tmp_path):
    sim = SimulatedSensor()
    with lumo.Sensor(sim.port) as sensor:
        stream = sensor.stream()
        next(stream)
        sim.vanish()
        with pytest.raises(lumo.SensorError, match="stopped answering"):
            for _ in stream:
                pass
        with pytest.raises(lumo.SensorError):
            sensor.record(tmp_path / "after.log", seconds=30)


def test_ctrl_c_interrupts_a_stream(sim, tmp_path):
    # A program of its own, so that the signal reaches it as from a terminal.
    script = textwrap.dedent(f"""
        import lumo
        with lumo.Sensor({sim.port!r}) as sensor:
            try:
                for scan in sensor.stream():
                    print("streaming", flush=True)
            except KeyboardInterrupt:
                pass
            # The stream was stopped on the way out: a single shot answers at once.
            print("shot", len(sensor.capture().distances), flush=True)
    """)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=os.environ.copy())
    try:
        assert child.stdout.readline().strip() == "streaming"
        child.send_signal(subprocess.signal.SIGINT)
        out, err = child.communicate(timeout=WAIT)
    finally:
        child.kill()
    assert child.returncode == 0, err
    assert out.splitlines()[-1] == "shot 726"


def test_two_threads_take_turns(sim):
    errors = []

    def shots(sensor, count):
        try:
            for _ in range(count):
                assert len(sensor.capture().distances) == 726
        except Exception as error:  # reported below, in the test's own thread
            errors.append(error)

    with lumo.Sensor(sim.port) as sensor:
        threads = [threading.Thread(target=shots, args=(sensor, 5)) for _ in range(2)]
        for thread in threads:
            thread.start()
        streamed = list(sensor.stream(count=5))
        for thread in threads:
            thread.join(timeout=WAIT)
            assert not thread.is_alive()
    assert errors == [] and len(streamed) == 5
