# SPDX-License-Identifier: Apache-2.0
"""The measurement of python_exchange_ratio, run by bench/python_exchange_ratio.cpp (which sets PYTHONPATH):
connection tests through the whorlix package over the same tests looped in C++ on the same link, against
the unpaced simulated module.

    python3 python_exchange_ratio.py EXCHANGES WARM_UP ROUNDS

Both sides run in this one process, on one module and one link, their rounds taking turns: two processes
differ by a fifth in how fast their threads meet over a pseudo-terminal, which would swamp what Python
adds. Prints the median of the rounds' ratios.
"""

import statistics
import sys
import time

import whorlix


def main() -> None:
    exchanges, warm_up, rounds = (int(arg) for arg in sys.argv[1:4])
    with whorlix.Simulator() as sim, whorlix.open(simulator=sim) as module:
        test = module.test_connection
        for _ in range(warm_up):
            test()
        module._repeat_test_connection(warm_up)
        def native() -> float:
            start = time.perf_counter()
            module._repeat_test_connection(exchanges)
            return time.perf_counter() - start

        def python() -> float:
            start = time.perf_counter()
            for _ in range(exchanges):
                test()
            return time.perf_counter() - start

        ratios = []
        for round in range(rounds):
            # Each side goes first in every other round, so that neither always meets the machine as the
            # other left it.
            if round % 2 == 0:
                base = native()
                ratios.append(python() / base)
            else:
                ratios.append(python() / native())
        print(f"{statistics.median(ratios):.3f}")


if __name__ == "__main__":
    main()
