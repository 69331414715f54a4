// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Everything of the library: include this one header.
///
/// @mainpage Whorlix
/// A link to an embedded fingerprint module, over a serial line or USB, that survives late, broken and
/// missing answers; every operation on it (enroll, verify, identify, templates, images, parameters,
/// backups); and a simulated module to try them on. Start with whorlix::Module.

#include "whorlix/BackupFile.h"
#include "whorlix/Export.h"
#include "whorlix/Module.h"
#include "whorlix/Ports.h"
#include "whorlix/Result.h"
#include "whorlix/Simulator.h"
#include "whorlix/Version.h"

namespace whorlix {

/// The version of the library the program runs with, "2.9".
WHORLIX_API const char* LibraryVersion();

}  // namespace whorlix
