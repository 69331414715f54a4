# SPDX-License-Identifier: Apache-2.0
"""Every operation once against the simulated module, and the values they give."""

from __future__ import annotations

import gc
import pathlib
import re

import pytest
import whorlix


def test_connection_and_what_the_module_says(module: whorlix.Module, sim: whorlix.Simulator) -> None:
    module.test_connection()
    assert module.is_open
    assert module.capacity == 3000
    assert sim.port in repr(module)
    module.write_serial_number("SN-42")
    info = module.device_info()
    assert info.serial_number == "SN-42"
    assert isinstance(info.info, str) and info.info


def test_enroll_and_every_way_of_matching(module: whorlix.Module) -> None:
    prompts: list[str] = []
    module.enroll(1, on_prompt=prompts.append)
    assert prompts and all(isinstance(text, str) and text for text in prompts)
    assert module.verify(1).id == 1
    assert module.identify().id == 1
    template = module.read_template(1)
    assert len(template) == whorlix.TEMPLATE_SIZE
    assert module.identify_template(template).id == 1
    assert module.identify_template(bytearray(template)).id == 1
    assert (module.is_enrolled(1), module.is_enrolled(2)) == (True, False)
    assert (module.count_templates(), module.list_templates(), module.find_empty_id()) == (1, [1], 2)


def test_enroll_with_the_finger_that_lands_by_itself() -> None:
    with whorlix.Simulator() as sim, whorlix.open(sim.port) as module:
        module.enroll(1)
        assert sim.template_count == 1
        match = module.verify(1)
        assert match == whorlix.Match(id=1, learn=match.learn, match_ms=match.match_ms)


def test_templates_in_and_out(module: whorlix.Module, template: bytes) -> None:
    module.set_parameter(whorlix.Parameter.DUPLICATION_CHECK, 0)
    module.write_template(7, template)
    entries = list(module.templates())
    assert [entry.id for entry in entries] == [1, 7]
    assert all(data == template for _, data in entries)
    assert "bytes" in repr(entries[0]) and template.hex() not in repr(entries[0])


def test_templates_are_read_as_the_iteration_reaches_them(module: whorlix.Module, template: bytes) -> None:
    module.set_parameter(whorlix.Parameter.DUPLICATION_CHECK, 0)
    module.write_template(2, template)
    entries = module.templates()
    assert next(entries).id == 1
    module.delete(2)
    with pytest.raises(whorlix.ModuleRefused):
        next(entries)


def test_iterators_keep_their_module_alive(sim: whorlix.Simulator) -> None:
    sim.press_finger(1)
    module = whorlix.open(sim.port)
    module.enroll(1, captures=1)
    entries = module.templates()
    fingers = module.identify_loop()
    del module
    gc.collect()
    assert next(entries).id == 1
    assert next(fingers).id == 1


def test_deleting(module: whorlix.Module, template: bytes) -> None:
    module.set_parameter(whorlix.Parameter.DUPLICATION_CHECK, 0)
    for id in range(2, 6):
        module.write_template(id, template)
    module.delete(2)
    module.delete_range(3, 4)
    assert module.list_templates() == [1, 5]
    module.delete_all()
    assert module.count_templates() == 0


def test_parameters_and_a_new_baud_rate_followed(module: whorlix.Module) -> None:
    before = module.parameters()
    assert (before.baud_rate, before.baud) == (5, 115200)
    module.set_parameter(whorlix.Parameter.SECURITY_LEVEL, 4)
    module.set_parameter(int(whorlix.Parameter.AUTO_LEARN), 1)
    module.set_parameter(whorlix.Parameter.BAUD_RATE, 8)
    after = module.parameters()
    assert (after.security_level, after.auto_learn, after.baud) == (4, 1, 921600)
    module.test_connection()


def test_finger_and_image(module: whorlix.Module, sim: whorlix.Simulator) -> None:
    assert module.is_finger_pressed()
    image = module.capture_image(on_prompt=lambda text: None)
    assert image.width > 0 and image.height > 0
    assert len(image.pixels) == image.width * image.height
    assert "bytes" in repr(image)
    sim.lift_finger()
    assert not module.is_finger_pressed()


def test_identify_loop_finger_after_finger(module: whorlix.Module, sim: whorlix.Simulator, template: bytes) -> None:
    unmatched: list[whorlix.ModuleRefused] = []

    def finger_not_found(error: whorlix.ModuleRefused) -> None:
        unmatched.append(error)
        sim.press_finger(1)

    matches = []
    for match in module.identify_loop(on_unmatched=finger_not_found):
        matches.append(match)
        if len(matches) == 2:
            break
        sim.press_finger(2)
    assert [match.id for match in matches] == [1, 1]
    assert len(unmatched) == 1 and unmatched[0].code != 0
    module.test_connection()


def test_sensor_standby_and_firmware(module: whorlix.Module, tmp_path: pathlib.Path) -> None:
    prompts: list[str] = []
    module.adjust_sensor(on_prompt=prompts.append)
    assert prompts
    firmware = tmp_path / "firmware.bin"
    firmware.write_bytes(bytes(range(256)) * 4)
    module.upgrade_firmware(firmware)
    module.upgrade_firmware(str(firmware))
    module.enter_standby()


def test_usb_drive_kept_until_the_module_closes() -> None:
    sim = whorlix.Simulator(auto_finger=False)
    sim.press_finger(1)
    with whorlix.open(usb=True, simulator=sim) as module:
        assert "USB" in repr(module)
        module.enroll(1, captures=1)
        sim.stop()
        # The drive lives on in the module, which goes on working until closed.
        assert module.verify(1).id == 1
    assert not sim.running


def test_what_the_package_says_of_itself() -> None:
    assert whorlix.library_version() == whorlix.__version__
    assert whorlix.TEMPLATE_SIZE > 0
    assert all(isinstance(port, whorlix.SerialPortInfo) for port in whorlix.list_serial_ports())
    assert all(isinstance(drive, str) for drive in whorlix.list_usb_drives())
    assert whorlix.Module.__module__ == "whorlix"


def described(thing: object) -> bool:
    """Whether its docstring says more than the signature line pybind11 and dataclasses write."""
    lines = [line for line in (thing.__doc__ or "").splitlines() if line.strip()]
    return any(not re.fullmatch(r"\w+\(.*\)( -> .*)?", line.strip()) for line in lines)


def test_help_describes_everything() -> None:
    public = [getattr(whorlix, name) for name in whorlix.__all__ if callable(getattr(whorlix, name))]
    methods = [
        getattr(cls, name)
        for cls in (whorlix.Module, whorlix.Simulator)
        for name in vars(cls)
        if not name.startswith("_") or name in ("__enter__", "__exit__")
    ]
    assert [thing for thing in public + methods if not described(thing)] == []
