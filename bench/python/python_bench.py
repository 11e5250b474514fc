"""One measurement of the Python bindings, run by rimo-bench-python in a process of its own:
    python_bench.py read_log LOG    seconds and scans of lumo.read_log
    python_bench.py read_log_1 LOG  the same on one thread (one decoder)
    python_bench.py open_log LOG    seconds and scans of iterating lumo.open_log
Prints "seconds scans peak_growth_kib held_kib": the growth of the process's peak resident
memory over the measurement, and the bytes of the arrays that read_log returned (0 for
open_log)."""

import resource
import sys
import time

import lumo


def peak_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def main(what, path):
    before = peak_kib()
    held = 0
    began = time.perf_counter()
    if what.startswith("read_log"):
        data = lumo.read_log(path, threads=1 if what == "read_log_1" else None)
        scans = len(data)
        held = sum(getattr(data, name).nbytes for name in
                   ("index", "line", "timestamp", "lengths", "distances", "parameter_index",
                    "damaged", "angles"))
    else:
        scans = 0
        for scan in lumo.open_log(path):
            scans += 1
    seconds = time.perf_counter() - began
    print(f"{seconds} {scans} {peak_kib() - before} {held // 1024}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
