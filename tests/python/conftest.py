# SPDX-License-Identifier: Apache-2.0
"""Fixtures: simulated modules, opened through the whorlix package as a program would."""

from __future__ import annotations

import faulthandler
import os
import sys
import threading
import time
from collections.abc import Callable, Iterator
from typing import Any, TextIO

import pytest
import whorlix

# Longer than any operation here takes (the protocol's time-outs are a few seconds): what did not end by
# then hangs.
HANG = 30.0


_stderr: TextIO = sys.stderr


def pytest_configure(config: pytest.Config) -> None:
    # The terminal's stderr, as pytest's own faulthandler takes it: the tests' output is captured later.
    global _stderr
    _stderr = open(os.dup(sys.stderr.fileno()), "w")


def pytest_unconfigure(config: pytest.Config) -> None:
    if _stderr is not sys.stderr:
        _stderr.close()


@pytest.fixture(autouse=True)
def no_hang() -> Iterator[None]:
    """Ends the run with every thread's traceback should a test hang, even one stuck holding the GIL
    (where no Python-level time-out could run)."""
    faulthandler.dump_traceback_later(HANG * 2, exit=True, file=_stderr)
    yield
    faulthandler.cancel_dump_traceback_later()


@pytest.fixture
def sim() -> Iterator[whorlix.Simulator]:
    """A simulated module whose finger is laid and lifted by the test (press_finger, lift_finger)."""
    with whorlix.Simulator(auto_finger=False) as simulator:
        yield simulator


@pytest.fixture
def module(sim: whorlix.Simulator) -> Iterator[whorlix.Module]:
    """The simulated module, opened on its serial line, with finger 1 on the sensor."""
    sim.press_finger(1)
    with whorlix.open(sim.port) as opened:
        yield opened


@pytest.fixture
def template(module: whorlix.Module) -> bytes:
    """Finger 1's template, enrolled under ID 1."""
    module.enroll(1, captures=1)
    return module.read_template(1)


class Background:
    """A call run on a thread of its own, for the test to act meanwhile and then collect its outcome."""

    def __init__(self, call: Callable[[], Any]) -> None:
        self.value: Any = None
        self.error: BaseException | None = None
        self._thread = threading.Thread(target=self._run, args=(call,), daemon=True)
        self._thread.start()

    def _run(self, call: Callable[[], Any]) -> None:
        try:
            self.value = call()
        except BaseException as error:  # handed to the test by outcome()
            self.error = error

    @property
    def alive(self) -> bool:
        return self._thread.is_alive()

    def outcome(self) -> Any:
        """The call's value once it has ended; raises what it raised; fails the test if it hangs."""
        self._thread.join(HANG)
        assert not self._thread.is_alive(), "the call did not end"
        if self.error is not None:
            raise self.error
        return self.value


def waiting_for_finger(call: Callable[[Callable[[str], None]], Any]) -> tuple[Background, threading.Event]:
    """Starts call(on_prompt) in the background; the event is set once it asks for a finger."""
    asked = threading.Event()

    def on_prompt(text: str) -> None:
        if text.lower().startswith("input your finger"):
            asked.set()

    running = Background(lambda: call(on_prompt))
    deadline = time.monotonic() + HANG
    while not asked.wait(0.05):
        assert running.alive, f"the operation ended without asking for a finger: {running.outcome()!r}"
        assert time.monotonic() < deadline, "the operation never asked for a finger"
    return running, asked
