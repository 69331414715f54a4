# SPDX-License-Identifier: Apache-2.0
"""A module that misbehaves, and callbacks that raise."""

from __future__ import annotations

import pathlib
from collections.abc import Callable

import pytest
import whorlix
from conftest import Background


@pytest.mark.parametrize(
    ("fault", "recovers"),
    [
        pytest.param(lambda sim: sim.hang_up_after(0), False, id="hangs up"),
        pytest.param(lambda sim: sim.set_silent(True), True, id="silent"),
    ],
)
def test_a_module_that_stops_answering(
    module: whorlix.Module, sim: whorlix.Simulator, fault: Callable[[whorlix.Simulator], None], recovers: bool
) -> None:
    fault(sim)
    with pytest.raises(whorlix.LinkError) as failed:
        Background(module.test_connection).outcome()
    assert failed.value.kind is whorlix.ErrorKind.LINK_FAILED
    sim.clear_faults()
    if recovers:
        module.test_connection()
    else:
        with pytest.raises(whorlix.LinkError):
            Background(module.count_templates).outcome()


def test_a_late_answer_is_still_taken(module: whorlix.Module, sim: whorlix.Simulator) -> None:
    sim.answer_late(300)
    module.test_connection()


class Refusal(Exception):
    pass


# On the main thread, and on another, where no signal check runs and only the callback's own stop ends the
# operation.
on_either_thread = pytest.mark.parametrize(
    "run",
    [pytest.param(lambda call: call(), id="main thread"), pytest.param(lambda call: Background(call).outcome(), id="other thread")],
)


@on_either_thread
def test_a_prompt_that_raises(module: whorlix.Module, run: Callable[[Callable[[], object]], object]) -> None:
    raised = Refusal("no")
    prompts: list[str] = []

    def on_prompt(text: str) -> None:
        prompts.append(text)
        raise raised

    with pytest.raises(Refusal) as caught:
        run(lambda: module.enroll(1, on_prompt=on_prompt))
    assert caught.value is raised
    # The operation stopped at the first prompt, and the module goes on.
    assert len(prompts) == 1
    assert not module.is_enrolled(1)
    module.enroll(1, captures=1)


@on_either_thread
def test_a_progress_callback_that_raises(
    module: whorlix.Module, template: bytes, tmp_path: pathlib.Path, run: Callable[[Callable[[], object]], object]
) -> None:
    def on_progress(done: int, total: int, text: str) -> None:
        raise Refusal(f"{done} of {total}: {text}")

    with pytest.raises(Refusal):
        run(lambda: module.backup(tmp_path / "backup.db", on_progress=on_progress))
    assert not (tmp_path / "backup.db").exists()
    assert module.backup(tmp_path / "again.db").templates == 1
