# SPDX-License-Identifier: Apache-2.0
"""Failures as exceptions: the class of each kind, with the module's code, the text and the kind."""

from __future__ import annotations

import pathlib
from collections.abc import Callable
from typing import Any

import pytest
import whorlix


def test_a_module_refusal_carries_its_code(module: whorlix.Module, sim: whorlix.Simulator, template: bytes) -> None:
    sim.press_finger(2)
    with pytest.raises(whorlix.ModuleRefused) as refused:
        module.identify()
    error = refused.value
    assert not isinstance(error, whorlix.OperationDeclined)
    assert error.code != 0 and error.kind is whorlix.ErrorKind.REFUSED
    assert error.text and str(error) == error.text


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda m: m.verify(2), id="verify of an empty ID"),
        pytest.param(lambda m: m.enroll(1, captures=1), id="enroll onto an enrolled ID"),
    ],
)
def test_the_operations_own_check_declines(
    module: whorlix.Module, template: bytes, call: Callable[[whorlix.Module], Any]
) -> None:
    with pytest.raises(whorlix.OperationDeclined) as declined:
        call(module)
    assert isinstance(declined.value, whorlix.ModuleRefused)
    assert declined.value.kind is whorlix.ErrorKind.DECLINED


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda m: m.verify(0), id="ID 0"),
        pytest.param(lambda m: m.read_template(3001), id="ID above the capacity"),
        pytest.param(lambda m: m.is_enrolled(2**40), id="ID beyond any int"),
        pytest.param(lambda m: m.enroll(1, captures=4), id="captures"),
        pytest.param(lambda m: m.write_template(1, b"short"), id="template size"),
        pytest.param(lambda m: m.identify_template(b""), id="empty template"),
        pytest.param(lambda m: m.set_parameter(whorlix.Parameter.SECURITY_LEVEL, 9), id="parameter value"),
        pytest.param(lambda m: m.set_parameter(whorlix.Parameter.SECURITY_LEVEL, -1), id="negative value"),
        pytest.param(lambda m: m.set_parameter(99, 1), id="no such parameter"),
        pytest.param(lambda m: m.delete_range(5, 2), id="empty range"),
        pytest.param(lambda m: m.write_serial_number("x" * 17), id="serial number too long"),
        pytest.param(lambda m: m.restore("unused.db", policy="bogus"), id="restore policy"),
    ],
)
def test_values_the_module_does_not_take(module: whorlix.Module, call: Callable[[whorlix.Module], Any]) -> None:
    with pytest.raises(ValueError) as refused:
        call(module)
    error = refused.value
    assert isinstance(error, whorlix.InvalidArgument)
    assert (error.kind, error.code) == (whorlix.ErrorKind.ARGUMENT, 0)
    assert error.text
    module.test_connection()


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda: whorlix.open(), id="no port"),
        pytest.param(lambda: whorlix.open("/dev/null", baud=1234), id="baud"),
        pytest.param(lambda: whorlix.open("/dev/null", device_id=256), id="device ID"),
        pytest.param(lambda: whorlix.Simulator(capacity=0), id="simulator capacity"),
    ],
)
def test_values_refused_before_anything_opens(call: Callable[[], Any]) -> None:
    with pytest.raises(whorlix.InvalidArgument):
        call()


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda m, missing: m.upgrade_firmware(missing), id="firmware"),
        pytest.param(lambda m, missing: m.restore(missing), id="restore"),
        pytest.param(lambda m, missing: m.backup(missing / "backup.db"), id="backup into a missing folder"),
        pytest.param(lambda m, missing: whorlix.read_backup_file(missing), id="read_backup_file"),
    ],
)
def test_files_that_are_not_there(
    module: whorlix.Module, tmp_path: pathlib.Path, call: Callable[[whorlix.Module, pathlib.Path], Any]
) -> None:
    with pytest.raises(OSError) as failed:
        call(module, tmp_path / "missing")
    assert isinstance(failed.value, whorlix.FileError)
    assert failed.value.kind is whorlix.ErrorKind.FILE


def test_a_file_that_is_not_a_backup(tmp_path: pathlib.Path) -> None:
    path = tmp_path / "notes.txt"
    path.write_text("not a backup")
    with pytest.raises(whorlix.FileError):
        whorlix.read_backup_file(path)


def test_a_port_that_is_not_there() -> None:
    with pytest.raises(whorlix.LinkError) as failed:
        whorlix.open("/dev/whorlix-no-such-port")
    assert failed.value.kind is whorlix.ErrorKind.LINK_FAILED


def test_operations_after_close(module: whorlix.Module) -> None:
    module.close()
    module.close()
    assert not module.is_open
    assert "closed" in repr(module)
    calls: list[Callable[[], object]] = [module.test_connection, module.count_templates, lambda: module.enroll(1)]
    for call in calls:
        with pytest.raises(whorlix.LinkError) as failed:
            call()
        assert failed.value.kind is whorlix.ErrorKind.NOT_OPEN


def test_the_with_block_closes_and_lets_the_exception_go_on(sim: whorlix.Simulator) -> None:
    with pytest.raises(KeyError):
        with whorlix.open(sim.port) as module:
            raise KeyError("inside")
    assert not module.is_open


def test_a_stopped_simulator(sim: whorlix.Simulator) -> None:
    port = sim.port
    sim.stop()
    assert not sim.running
    calls: list[Callable[[], object]] = [sim.press_finger, lambda: whorlix.open(simulator=sim), lambda: whorlix.open(port)]
    for call in calls:
        with pytest.raises(whorlix.LinkError):
            call()


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda m: m.enroll(1, on_prompt=5), id="on_prompt"),
        pytest.param(lambda m: m.backup("unused.db", on_progress="print"), id="on_progress"),
        pytest.param(lambda m: m.identify_loop(on_unmatched=5), id="on_unmatched"),
    ],
)
def test_callbacks_must_be_callable(module: whorlix.Module, call: Callable[[whorlix.Module], Any]) -> None:
    with pytest.raises(TypeError):
        call(module)


@pytest.mark.parametrize(
    ("cls", "bases"),
    [
        (whorlix.LinkError, (whorlix.WhorlixError,)),
        (whorlix.OperationDeclined, (whorlix.ModuleRefused, whorlix.WhorlixError)),
        (whorlix.Cancelled, (whorlix.WhorlixError,)),
        (whorlix.BusyError, (whorlix.WhorlixError,)),
        (whorlix.FileError, (whorlix.WhorlixError, OSError)),
        (whorlix.InvalidArgument, (whorlix.WhorlixError, ValueError)),
    ],
)
def test_exceptions_made_in_python_carry_their_fields(cls: type[whorlix.WhorlixError], bases: tuple[type, ...]) -> None:
    error = cls("it failed", code=7, kind=whorlix.ErrorKind.REFUSED)
    assert isinstance(error, bases)
    assert (str(error), error.text, error.code, error.kind) == ("it failed", "it failed", 7, whorlix.ErrorKind.REFUSED)
