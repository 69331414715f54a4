# SPDX-License-Identifier: Apache-2.0
"""Whorlix: an embedded fingerprint module, over a serial line or USB, from Python.

Open a module and run its operations; each one returns when the module has answered, and raises a
WhorlixError (LinkError, ModuleRefused, Cancelled, ...) when it fails::

    import whorlix

    with whorlix.Simulator() as sim, whorlix.open(sim.port) as module:
        module.enroll(1, on_prompt=print)
        print(module.verify(1))

Operations let other Python threads run while they wait on the module, so several threads may drive
several modules at once; one module runs one operation at a time. Ctrl+C ends a running operation on the
main thread.
"""

from ._types import (
    BackupContents,
    BackupSummary,
    BusyError,
    Cancelled,
    DeviceInfo,
    ErrorKind,
    FileError,
    Image,
    InvalidArgument,
    LinkError,
    Match,
    ModuleRefused,
    OperationDeclined,
    Parameter,
    Parameters,
    RestorePolicy,
    RestoreSummary,
    SerialPortInfo,
    TemplateEntry,
    WhorlixError,
)

# After _types: the compiled part builds its values and exceptions from those classes.
from ._whorlix import (
    TEMPLATE_SIZE,
    Module,
    Simulator,
    __version__,
    library_version,
    list_serial_ports,
    list_usb_drives,
    open,
    read_backup_file,
    write_backup_file,
)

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

# Tracebacks and help() name the public package, not the private module each class is written in.
for _name in __all__:
    _value = globals()[_name]
    if isinstance(_value, type) or callable(_value):
        _value.__module__ = __name__
del _name, _value
