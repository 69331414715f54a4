#pragma once
#include <cstdint>

#include "sim/SimImage.h"

// Synthetic fingers. Each finger ID stands for one finger with its own ridge pattern (arch, loop or
// whorl around a core, its own ridge spacing and ridge endings). A capture is that pattern, shifted by a
// few pixels, with its own pressure and noise, so two captures of one finger differ a little and two
// fingers differ a lot. A smeared capture has its ridges blurred away.
SimImage CaptureFinger(uint32_t fingerId, uint32_t captureNumber, bool smeared);
