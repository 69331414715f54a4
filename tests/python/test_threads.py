# SPDX-License-Identifier: Apache-2.0
"""Threads: modules driven at once, one module shared, and operations ended from elsewhere."""

from __future__ import annotations

import os
import signal
import threading

import pytest
import whorlix
from conftest import HANG, Background, waiting_for_finger


def test_two_modules_from_two_threads_at_once() -> None:
    # A's enrollment waits for a finger that only B's thread lays, after its own module's work: that work
    # runs while A's operation is under way, or the test never ends.
    with whorlix.Simulator(auto_finger=False) as sim_a, whorlix.Simulator(auto_finger=False) as sim_b:
        with whorlix.open(sim_a.port) as module_a, whorlix.open(sim_b.port) as module_b:

            def work_b() -> whorlix.Match:
                sim_b.press_finger(2)
                module_b.enroll(5)
                match = module_b.identify()
                sim_a.press_finger(1)
                return match

            running_a, _ = waiting_for_finger(lambda on_prompt: module_a.enroll(3, on_prompt=on_prompt))
            assert Background(work_b).outcome().id == 5
            running_a.outcome()
            assert module_a.identify().id == 3


def test_a_second_thread_finds_the_module_busy(module: whorlix.Module, sim: whorlix.Simulator) -> None:
    sim.lift_finger()
    running, _ = waiting_for_finger(lambda on_prompt: module.enroll(1, on_prompt=on_prompt))
    with pytest.raises(whorlix.BusyError) as busy:
        module.test_connection()
    assert busy.value.kind is whorlix.ErrorKind.BUSY
    sim.press_finger(1)
    running.outcome()
    assert module.is_enrolled(1)


def test_cancel_from_another_thread_during_a_finger_wait(module: whorlix.Module, sim: whorlix.Simulator) -> None:
    sim.lift_finger()
    canceller = threading.Timer(0.2, module.cancel)
    canceller.start()
    with pytest.raises(whorlix.Cancelled) as cancelled:
        Background(lambda: module.enroll(1)).outcome()
    canceller.join()
    assert cancelled.value.kind is whorlix.ErrorKind.STOPPED
    module.test_connection()


def test_close_from_another_thread_ends_the_operation(module: whorlix.Module, sim: whorlix.Simulator) -> None:
    sim.lift_finger()
    running, _ = waiting_for_finger(lambda on_prompt: module.identify(on_prompt=on_prompt))
    module.close()
    with pytest.raises(whorlix.WhorlixError):
        running.outcome()
    assert not module.is_open


def test_ctrl_c_ends_an_operation_of_the_main_thread(module: whorlix.Module, sim: whorlix.Simulator) -> None:
    assert threading.current_thread() is threading.main_thread()
    sim.lift_finger()
    interrupt = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    # Should the operation miss Ctrl+C, this ends it rather than hang; the signal would then be handled
    # only after it returned.
    missed = threading.Event()

    def stop() -> None:
        missed.set()
        module.cancel()

    backstop = threading.Timer(HANG, stop)
    # Python's own Ctrl+C handler, whatever the run inherited (a background job starts with SIGINT ignored).
    inherited = signal.signal(signal.SIGINT, signal.default_int_handler)
    interrupt.start()
    backstop.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            module.enroll(1)
    finally:
        backstop.cancel()
        interrupt.join()
        signal.signal(signal.SIGINT, inherited)
    assert not missed.is_set()
    module.test_connection()


def test_a_callback_may_cancel_but_not_use_its_own_module(module: whorlix.Module, sim: whorlix.Simulator) -> None:
    sim.lift_finger()
    refusals: list[BaseException] = []

    def on_prompt(text: str) -> None:
        for call in (module.test_connection, module.close):
            try:
                call()
            except whorlix.BusyError as error:
                refusals.append(error)
        module.cancel()

    with pytest.raises(whorlix.Cancelled):
        Background(lambda: module.enroll(1, on_prompt=on_prompt)).outcome()
    assert len(refusals) == 2
    module.test_connection()
