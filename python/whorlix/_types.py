# SPDX-License-Identifier: Apache-2.0
"""The values, enumerations and exceptions of the whorlix package, in plain Python.

The compiled part (whorlix._whorlix) builds these from the library's results, so that they behave as
Python values do: compared by value, printed readably, matched with ``match`` statements.
"""

from __future__ import annotations

import dataclasses
import enum
import typing


class ErrorKind(enum.Enum):
    """How an operation failed; each value is the library's own name for the kind."""

    REFUSED = "refused"
    """The module answered with a failure; the error's code is its result code."""
    DECLINED = "declined"
    """The operation's own check said no before anything changed."""
    LINK_FAILED = "link-failed"
    """No answer, a broken answer, or the port or drive went away."""
    STOPPED = "stopped"
    """Module.cancel() or Ctrl+C ended it."""
    FILE = "file"
    """A file could not be read or written, or does not hold what it should."""
    ARGUMENT = "argument"
    """A value outside what the module takes; nothing was sent."""
    BUSY = "busy"
    """Another thread is running an operation on the same module."""
    NOT_OPEN = "not-open"
    """The module was closed."""


class Parameter(enum.IntEnum):
    """The module's parameters, by the numbers Module.set_parameter() takes."""

    DEVICE_ID = 0
    """1 to 255."""
    SECURITY_LEVEL = 1
    """1 to 5."""
    DUPLICATION_CHECK = 2
    """0 or 1."""
    BAUD_RATE = 3
    """1 to 8: 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600 bits/s."""
    AUTO_LEARN = 4
    """0 or 1."""


class RestorePolicy(enum.Enum):
    """What Module.restore() does with an ID of the backup that the module holds already."""

    REFUSE = "refuse"
    """Write nothing and fail, naming the IDs."""
    SKIP = "skip"
    """Keep the module's template."""
    OVERWRITE = "overwrite"
    """Replace it with the backup's."""


class WhorlixError(Exception):
    """An operation on a module failed.

    ``text`` says why (it is also ``str(error)``), ``code`` is the module's result code (0 where the module
    gave none) and ``kind`` the ErrorKind.
    """

    text: str
    code: int
    kind: ErrorKind | None

    def __init__(self, text: str = "", *, code: int = 0, kind: ErrorKind | None = None) -> None:
        super().__init__(text)
        self.text = text
        self.code = code
        self.kind = kind


class LinkError(WhorlixError):
    """The exchange failed (no answer, a broken answer, the line gone) or the module is closed."""


class ModuleRefused(WhorlixError):
    """The module answered with a failure; ``code`` is its result code."""


class OperationDeclined(ModuleRefused):
    """The operation's own check said no before anything changed (an ID already enrolled, say)."""


class Cancelled(WhorlixError):
    """Module.cancel() ended the operation."""


class BusyError(WhorlixError):
    """Another operation is running on the same module."""


class FileError(WhorlixError, OSError):
    """A file could not be read or written, or does not hold what it should."""


class InvalidArgument(WhorlixError, ValueError):
    """A value outside what the module takes; nothing was sent."""


@dataclasses.dataclass(frozen=True, slots=True)
class DeviceInfo:
    """What the module says of itself."""

    info: str
    serial_number: str


@dataclasses.dataclass(frozen=True, slots=True)
class Parameters:
    """The module's parameters, as Module.set_parameter() takes them (``baud_rate`` is 1 to 8)."""

    device_id: int
    security_level: int
    duplication_check: int
    baud_rate: int
    auto_learn: int
    baud: int | None
    """The line rate in bits/s that ``baud_rate`` stands for; None for a number outside 1 to 8."""


@dataclasses.dataclass(frozen=True, slots=True)
class Match:
    """A finger matched against the module's templates."""

    id: int
    """The ID whose template matched."""
    learn: int
    """The module's learn result."""
    match_ms: int
    """Milliseconds from the capture's template to the module's answer."""


@dataclasses.dataclass(frozen=True, slots=True, repr=False)
class Image:
    """A finger image: ``width`` × ``height`` grey pixels, top row first, rows without padding."""

    width: int
    height: int
    pixels: bytes

    def __repr__(self) -> str:
        return f"Image(width={self.width}, height={self.height}, pixels=<{len(self.pixels)} bytes>)"


class TemplateEntry(typing.NamedTuple):
    """One template of a module or a backup: its ID and its bytes (a pair, so ``for id, data in ...``)."""

    id: int
    data: bytes

    def __repr__(self) -> str:
        return f"TemplateEntry(id={self.id}, data=<{len(self.data)} bytes>)"


@dataclasses.dataclass(frozen=True, slots=True)
class BackupSummary:
    """A backup Module.backup() wrote."""

    path: str
    """The file written: the target, or the target + ".partial" for a run cut short."""
    templates: int
    """Templates in the file."""
    unread: int
    """IDs the module listed but whose template it refused."""
    complete: bool


@dataclasses.dataclass(frozen=True, slots=True)
class RestoreSummary:
    """What Module.restore() did."""

    written: int
    """Templates stored and read back equal."""
    skipped: int
    """Templates the module held already (RestorePolicy.SKIP)."""


@dataclasses.dataclass
class BackupContents:
    """What a backup file holds; read_backup_file() gives it and write_backup_file() takes it.

    ``templates`` ascend by ID, each ID once (1 to 65535). ``complete`` says that every template the module
    listed is in the file; Module.restore() takes an incomplete backup only with ``partial=True``. Empty
    ``created_at`` and ``tool_version`` are filled in when the file is written.
    """

    templates: list[TemplateEntry] = dataclasses.field(default_factory=list)
    unread: list[int] = dataclasses.field(default_factory=list)
    serial_number: str | None = None
    device_info: str | None = None
    capacity: int | None = None
    created_at: str = ""
    tool_version: str = ""
    complete: bool = True


@dataclasses.dataclass(frozen=True, slots=True)
class SerialPortInfo:
    """A serial port present on this computer."""

    path: str
    """"/dev/ttyUSB0"."""
    com_name: str
    """"COM1" for /dev/ttyS0, empty for the others."""
    by_id: tuple[str, ...]
    """Its stable names under /dev/serial/by-id."""
    description: str
    """"FTDI FT232R USB UART (0403:6001)", empty when unknown."""
