// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// What the library exports: the declarations marked WHORLIX_API, and nothing else of it is meant for
/// programs built against it.

#if defined(WHORLIX_BUILDING_LIBRARY)
#define WHORLIX_API __attribute__((visibility("default")))
#else
#define WHORLIX_API
#endif
