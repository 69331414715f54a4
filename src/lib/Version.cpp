// SPDX-License-Identifier: Apache-2.0
#include "whorlix/Whorlix.h"

namespace whorlix {

// The text is the WHORLIX_VERSION_STRING macro, fixed when the library is built.
const char* LibraryVersion() {
    return WHORLIX_VERSION_STRING;
}

const char* ErrorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Refused:
            return "refused";
        case ErrorKind::Declined:
            return "declined";
        case ErrorKind::LinkFailed:
            return "link-failed";
        case ErrorKind::Stopped:
            return "stopped";
        case ErrorKind::File:
            return "file";
        case ErrorKind::Argument:
            return "argument";
        case ErrorKind::Busy:
            return "busy";
        case ErrorKind::NotOpen:
            return "not-open";
    }
    // A value outside the listed kinds, such as one made by a cast, gets an empty name.
    return "";
}

}  // namespace whorlix
