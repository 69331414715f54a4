# SPDX-License-Identifier: Apache-2.0
"""Backups: of one module restored into another, and the files read and written from Python."""

from __future__ import annotations

import pathlib
from collections.abc import Iterator

import pytest
import whorlix


@pytest.fixture
def backup(module: whorlix.Module, template: bytes, tmp_path: pathlib.Path) -> pathlib.Path:
    """A backup of the module, holding finger 1's template under IDs 1 and 4."""
    module.set_parameter(whorlix.Parameter.DUPLICATION_CHECK, 0)
    module.write_template(4, template)
    steps: list[tuple[int, int, str]] = []
    path = tmp_path / "backup.db"
    summary = module.backup(path, on_progress=lambda done, total, text: steps.append((done, total, text)))
    assert summary == whorlix.BackupSummary(path=str(path), templates=2, unread=0, complete=True)
    assert steps and steps[-1][0] == steps[-1][1]
    return path


@pytest.fixture
def second() -> Iterator[whorlix.Module]:
    """Another simulated module, reached over USB, with finger 1 on its sensor."""
    with whorlix.Simulator(auto_finger=False) as sim:
        sim.press_finger(1)
        with whorlix.open(usb=True, simulator=sim) as module:
            yield module


def test_backup_restored_into_another_module(
    backup: pathlib.Path, template: bytes, second: whorlix.Module
) -> None:
    steps: list[tuple[int, int, str]] = []
    summary = second.restore(backup, on_progress=lambda done, total, text: steps.append((done, total, text)))
    assert summary == whorlix.RestoreSummary(written=2, skipped=0)
    assert steps
    assert second.list_templates() == [1, 4]
    assert second.read_template(4) == template
    assert second.verify(4).id == 4


@pytest.mark.parametrize(
    ("options", "written", "skipped"),
    [
        ({"policy": "skip"}, 0, 2),
        ({"policy": whorlix.RestorePolicy.SKIP}, 0, 2),
        ({"policy": "overwrite"}, 2, 0),
        ({"clean": True}, 2, 0),
    ],
)
def test_restore_onto_the_templates_already_there(
    backup: pathlib.Path, module: whorlix.Module, options: dict[str, object], written: int, skipped: int
) -> None:
    with pytest.raises(whorlix.OperationDeclined):
        module.restore(backup)
    assert module.restore(backup, **options) == whorlix.RestoreSummary(written=written, skipped=skipped)  # type: ignore[arg-type]
    assert module.list_templates() == [1, 4]


def test_backup_file_read(backup: pathlib.Path, module: whorlix.Module, template: bytes) -> None:
    contents = whorlix.read_backup_file(backup)
    assert contents.templates == [whorlix.TemplateEntry(1, template), whorlix.TemplateEntry(4, template)]
    assert contents.complete and contents.unread == []
    assert contents.serial_number == module.device_info().serial_number
    assert contents.capacity == module.capacity
    assert contents.created_at and contents.tool_version


def test_backup_file_written_from_python(template: bytes, second: whorlix.Module, tmp_path: pathlib.Path) -> None:
    path = tmp_path / "made.db"
    contents = whorlix.BackupContents(
        templates=[whorlix.TemplateEntry(2, template), (9, bytearray(template))],  # type: ignore[list-item]
        serial_number="SN-7",
        capacity=3000,
    )
    whorlix.write_backup_file(path, contents)
    read = whorlix.read_backup_file(path)
    assert [entry.id for entry in read.templates] == [2, 9]
    assert all(entry.data == template for entry in read.templates)
    assert (read.serial_number, read.capacity, read.complete) == ("SN-7", 3000, True)
    assert read.created_at and read.tool_version
    second.restore(path)
    assert second.verify(9).id == 9


def test_an_incomplete_backup_needs_a_partial_restore(
    template: bytes, second: whorlix.Module, tmp_path: pathlib.Path
) -> None:
    path = tmp_path / "incomplete.db"
    whorlix.write_backup_file(
        path, whorlix.BackupContents(templates=[whorlix.TemplateEntry(3, template)], unread=[5], complete=False)
    )
    assert whorlix.read_backup_file(path).unread == [5]
    with pytest.raises(whorlix.OperationDeclined):
        second.restore(path)
    assert second.restore(path, partial=True).written == 1


@pytest.mark.parametrize(
    ("templates", "error"),
    [
        pytest.param([(4, "T"), (2, "T")], whorlix.InvalidArgument, id="descending IDs"),
        pytest.param([(1, "T"), (1, "T")], whorlix.InvalidArgument, id="an ID twice"),
        pytest.param([(1, b"short")], whorlix.InvalidArgument, id="template size"),
        pytest.param([(1, "not bytes")], TypeError, id="text for bytes"),
        pytest.param([(1, "T", 3)], TypeError, id="not a pair"),
    ],
)
def test_contents_that_cannot_be_written(
    template: bytes, tmp_path: pathlib.Path, templates: list[tuple[object, ...]], error: type[Exception]
) -> None:
    entries = [tuple(template if field == "T" else field for field in entry) for entry in templates]
    path = tmp_path / "refused.db"
    with pytest.raises(error):
        whorlix.write_backup_file(path, whorlix.BackupContents(templates=entries))  # type: ignore[arg-type]
    assert not path.exists()
