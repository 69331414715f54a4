# SPDX-License-Identifier: Apache-2.0
"""The Python side of python_exchange_ratio, run by bench/python_exchange_ratio.cpp (which sets PYTHONPATH):
connection tests through the whorlix package against the unpaced simulated module.

    python3 python_exchange_ratio.py EXCHANGES WARM_UP

Warms up, prints "ready", then times EXCHANGES connection tests for each line read from stdin and prints
the seconds, until stdin ends; so the two sides' rounds take turns under the same load of the machine.
"""

import sys
import time

import whorlix


def main() -> None:
    exchanges, warm_up = (int(arg) for arg in sys.argv[1:3])
    with whorlix.Simulator() as sim, whorlix.open(simulator=sim) as module:
        test = module.test_connection
        for _ in range(warm_up):
            test()
        print("ready", flush=True)
        for _ in sys.stdin:
            start = time.perf_counter()
            for _ in range(exchanges):
                test()
            print(f"{time.perf_counter() - start:.6f}", flush=True)


if __name__ == "__main__":
    main()
