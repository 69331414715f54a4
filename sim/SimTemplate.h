#pragma once
#include <array>
#include <cstdint>

#include "protocol/Commands.h"
#include "sim/SimImage.h"

// The module's templates: the ridge flow of a finger image, one ridge direction and one ridge spacing
// per 12 x 12 block of pixels, in 498 bytes.
//
//   0-1   'W' 'X'                 4     block columns (1..20)
//   2     format version (1)      5     block rows (1..22)
//   3     quality (0..100)        6     mean ridge spacing in tenths of a pixel, 0 if unknown
//   7     number of captures merged into it
//   8-447 per block, row by row: ridge direction in steps of 11.25 degrees (0..15) times 16, plus
//         the ridge spacing in steps of 0.6 pixels from 5 pixels (0..14); 255 where no ridges were seen
//   448-495 zero
//   496-497 sum of bytes 0..495, modulo 65536, low byte first
using SimTemplate = std::array<uint8_t, TEMPLATE_SIZE>;

constexpr int SIM_BLOCK_SIZE = 12;
constexpr int SIM_MAX_BLOCK_COLUMNS = 20;
constexpr int SIM_MAX_BLOCK_ROWS = 22;
// A block without ridges.
constexpr uint8_t SIM_NO_RIDGE = 255;

// Fewest ridge blocks an image needs for a template.
constexpr int SIM_MIN_RIDGE_BLOCKS = 100;

// Makes the template of an image. False when the image shows too little ridge structure (a smeared or
// empty image) or is too small to hold one block.
bool ExtractTemplate(const SimImage& image, SimTemplate& out);

// True when the bytes have the layout above: marker, version, grid size, codes and checksum.
bool IsValidTemplate(const uint8_t* bytes);

// Similarity of two valid templates, 0 (different fingers) to 100 (the same capture), over the best
// alignment of the two within a few blocks.
int MatchScore(const SimTemplate& a, const SimTemplate& b);

// Merges templates of one finger into the first one's frame. False when one of them does not match the
// first well enough to be the same finger.
bool MergeTemplates(const SimTemplate* const* templates, int count, SimTemplate& out);

// The score a match needs at security level 1 to 5.
int MatchThreshold(uint32_t securityLevel);

// Number of blocks with ridges.
int RidgeBlockCount(const SimTemplate& t);
