# SPDX-License-Identifier: Apache-2.0
# The types of the whorlix package, written by hand (pybind11 writes none) and checked against the built
# module by mypy's stubtest.

import dataclasses
import enum
import os
import types
import typing
from collections.abc import Callable, Iterator
from typing import Final, Literal

_Path: typing.TypeAlias = str | os.PathLike[str]
_Bytes: typing.TypeAlias = bytes | bytearray | memoryview
_OnPrompt: typing.TypeAlias = Callable[[str], object] | None
_OnProgress: typing.TypeAlias = Callable[[int, int, str], object] | None

__all__ = [
    "TEMPLATE_SIZE",
    "BackupContents",
    "BackupSummary",
    "BusyError",
    "Cancelled",
    "DeviceInfo",
    "ErrorKind",
    "FileError",
    "Image",
    "InvalidArgument",
    "LinkError",
    "Match",
    "Module",
    "ModuleRefused",
    "OperationDeclined",
    "Parameter",
    "Parameters",
    "RestorePolicy",
    "RestoreSummary",
    "SerialPortInfo",
    "Simulator",
    "TemplateEntry",
    "WhorlixError",
    "__version__",
    "library_version",
    "list_serial_ports",
    "list_usb_drives",
    "open",
    "read_backup_file",
    "write_backup_file",
]

__version__: Final[str]
TEMPLATE_SIZE: Final[int]

class ErrorKind(enum.Enum):
    REFUSED = "refused"
    DECLINED = "declined"
    LINK_FAILED = "link-failed"
    STOPPED = "stopped"
    FILE = "file"
    ARGUMENT = "argument"
    BUSY = "busy"
    NOT_OPEN = "not-open"

class Parameter(enum.IntEnum):
    DEVICE_ID = 0
    SECURITY_LEVEL = 1
    DUPLICATION_CHECK = 2
    BAUD_RATE = 3
    AUTO_LEARN = 4

class RestorePolicy(enum.Enum):
    REFUSE = "refuse"
    SKIP = "skip"
    OVERWRITE = "overwrite"

class WhorlixError(Exception):
    text: str
    code: int
    kind: ErrorKind | None
    def __init__(self, text: str = "", *, code: int = 0, kind: ErrorKind | None = None) -> None: ...

class LinkError(WhorlixError): ...
class ModuleRefused(WhorlixError): ...
class OperationDeclined(ModuleRefused): ...
class Cancelled(WhorlixError): ...
class BusyError(WhorlixError): ...
class FileError(WhorlixError, OSError): ...
class InvalidArgument(WhorlixError, ValueError): ...

@dataclasses.dataclass(frozen=True, slots=True)
class DeviceInfo:
    info: str
    serial_number: str

@dataclasses.dataclass(frozen=True, slots=True)
class Parameters:
    device_id: int
    security_level: int
    duplication_check: int
    baud_rate: int
    auto_learn: int
    baud: int | None

@dataclasses.dataclass(frozen=True, slots=True)
class Match:
    id: int
    learn: int
    match_ms: int

@dataclasses.dataclass(frozen=True, slots=True, repr=False)
class Image:
    width: int
    height: int
    pixels: bytes

class TemplateEntry(typing.NamedTuple):
    id: int
    data: bytes

@dataclasses.dataclass(frozen=True, slots=True)
class BackupSummary:
    path: str
    templates: int
    unread: int
    complete: bool

@dataclasses.dataclass(frozen=True, slots=True)
class RestoreSummary:
    written: int
    skipped: int

@dataclasses.dataclass
class BackupContents:
    templates: list[TemplateEntry] = ...
    unread: list[int] = ...
    serial_number: str | None = None
    device_info: str | None = None
    capacity: int | None = None
    created_at: str = ""
    tool_version: str = ""
    complete: bool = True

@dataclasses.dataclass(frozen=True, slots=True)
class SerialPortInfo:
    path: str
    com_name: str
    by_id: tuple[str, ...]
    description: str

class Simulator:
    def __init__(self, capacity: int = 3000, auto_finger: bool = True) -> None: ...
    @property
    def port(self) -> str: ...
    @property
    def template_count(self) -> int: ...
    @property
    def running(self) -> bool: ...
    def press_finger(self, finger: int = 1) -> None: ...
    def lift_finger(self) -> None: ...
    def set_silent(self, silent: bool) -> None: ...
    def answer_late(self, ms: int) -> None: ...
    def hang_up_after(self, packets: int) -> None: ...
    def clear_faults(self) -> None: ...
    def stop(self) -> None: ...
    def __enter__(self) -> Simulator: ...
    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc_value: BaseException | None,
        traceback: types.TracebackType | None,
    ) -> Literal[False]: ...

class Module:
    def close(self) -> None: ...
    @property
    def is_open(self) -> bool: ...
    @property
    def capacity(self) -> int: ...
    def cancel(self) -> None: ...
    def __enter__(self) -> Module: ...
    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc_value: BaseException | None,
        traceback: types.TracebackType | None,
    ) -> Literal[False]: ...
    def test_connection(self) -> None: ...
    def device_info(self) -> DeviceInfo: ...
    def write_serial_number(self, text: str | bytes) -> None: ...
    def parameters(self) -> Parameters: ...
    def set_parameter(self, parameter: Parameter | int, value: int) -> None: ...
    def adjust_sensor(self, *, on_prompt: _OnPrompt = None) -> None: ...
    def enter_standby(self) -> None: ...
    def upgrade_firmware(self, path: _Path) -> None: ...
    def enroll(
        self, id: int, *, captures: int = 3, on_prompt: _OnPrompt = None, on_progress: _OnProgress = None
    ) -> None: ...
    def verify(self, id: int, *, on_prompt: _OnPrompt = None) -> Match: ...
    def identify(self, *, on_prompt: _OnPrompt = None) -> Match: ...
    def identify_template(self, data: _Bytes) -> Match: ...
    def identify_loop(
        self, *, on_prompt: _OnPrompt = None, on_unmatched: Callable[[ModuleRefused], object] | None = None
    ) -> Iterator[Match]: ...
    def is_finger_pressed(self) -> bool: ...
    def capture_image(self, *, on_prompt: _OnPrompt = None) -> Image: ...
    def count_templates(self) -> int: ...
    def list_templates(self) -> list[int]: ...
    def templates(self) -> Iterator[TemplateEntry]: ...
    def is_enrolled(self, id: int) -> bool: ...
    def find_empty_id(self) -> int: ...
    def read_template(self, id: int) -> bytes: ...
    def write_template(self, id: int, data: _Bytes) -> None: ...
    def delete(self, id: int) -> None: ...
    def delete_range(self, first: int, last: int) -> None: ...
    def delete_all(self) -> None: ...
    def backup(self, path: _Path, *, on_progress: _OnProgress = None) -> BackupSummary: ...
    def restore(
        self,
        path: _Path,
        *,
        policy: RestorePolicy | Literal["refuse", "skip", "overwrite"] = "refuse",
        clean: bool = False,
        partial: bool = False,
        on_progress: _OnProgress = None,
    ) -> RestoreSummary: ...

def open(
    port: _Path | None = None,
    *,
    baud: int = 115200,
    usb: bool = False,
    device_id: int = 1,
    capacity: int = 0,
    simulator: Simulator | None = None,
) -> Module: ...
def library_version() -> str: ...
def list_serial_ports() -> list[SerialPortInfo]: ...
def list_usb_drives() -> list[str]: ...
def read_backup_file(path: _Path) -> BackupContents: ...
def write_backup_file(path: _Path, contents: BackupContents) -> None: ...
