#pragma once

// The one value that tells the two programs apart. Each program's main sets it once, before anything
// else runs; tests switch it to run both editions in one binary.
enum class Edition { Whorlix, Loopwell };

extern Edition g_edition;

inline bool IsLegacyEdition() {
    return g_edition == Edition::Loopwell;
}
