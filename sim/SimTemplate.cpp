/*
 * Turns a greyscale image into a grid of per-block ridge directions and spacings, packs it into
 * the fixed byte layout with a checksum, and compares, checks and merges such templates.
 * ExtractTemplate measures Sobel gradient moments per block, averages them over 3x3 neighbourhoods
 * into a direction, samples a line across the ridges for spacing, and hands the grid to Encode.
 * MatchScore and MergeTemplates go the other way through Decode, then Align tries shifts of up to
 * kSearch blocks around the centred offset. Packing is lossy: directions come back in 16 steps of
 * 11.25 degrees.
 */
#include "sim/SimTemplate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// 20 x 22 = 440 block bytes, filling bytes 8..447.
constexpr int kMaxBlocks = SIM_MAX_BLOCK_COLUMNS * SIM_MAX_BLOCK_ROWS;
// Used only as the byte offset of the first block code.
constexpr int kDirections = 8;
// The checksum takes the last two bytes and covers everything before them.
constexpr int kChecksumOffset = TEMPLATE_SIZE - 2;
// Shifts of -2..2 blocks on each axis give 25 alignments.
constexpr int kSearch = 2;

// A template taken apart.
struct Features {
    int columns = 0;
    int rows = 0;
    int quality = 0;
    int spacing = 0;
    int merged = 0;
    // Per block: direction in degrees (0..179) or SIM_NO_RIDGE, and the spacing code (0..7).
    uint8_t direction[kMaxBlocks] = {};
    // Low nibble of the block byte, so 15 where the byte is SIM_NO_RIDGE.
    uint8_t spacingCode[kMaxBlocks] = {};

    // Cells outside the grid read as no ridge, so callers that test At first can index spacingCode
    // directly.
    uint8_t At(int column, int row) const {
        if (column < 0 || row < 0 || column >= columns || row >= rows) {
            return SIM_NO_RIDGE;
        }
        return direction[row * columns + column];
    }
};

// A block byte holds the direction code times 16 plus the spacing code.
constexpr int kDirectionCodes = 16;
constexpr int kSpacingCodes = 16;
// Code c stands for 5 + 0.6c pixels, so code 14 is 13.4 pixels.
constexpr double kSpacingStep = 0.6;
constexpr double kSpacingBase = 5.0;

// 0..14: 15 stays unused so that no block byte reads as SIM_NO_RIDGE.
uint8_t SpacingCode(double spacing) {
    // Spacing 8.0 gives (8 - 5) / 0.6 = 5; anything under 5 pixels gives 0 and anything over 13.4
    // gives 14.
    return static_cast<uint8_t>(
        std::clamp<long>(std::lround((spacing - kSpacingBase) / kSpacingStep), 0, 14));
}

uint8_t DirectionCode(int degrees) {
    // 90 degrees gives code 8; 179 rounds to 16 and wraps to 0, since directions repeat every 180
    // degrees.
    return static_cast<uint8_t>(std::lround(degrees * kDirectionCodes / 180.0) % kDirectionCodes);
}

uint8_t CodeDegrees(int code) {
    // Code 8 gives 90 degrees, code 1 gives 11.25, which rounds to 11.
    return static_cast<uint8_t>(std::lround(code * 180.0 / kDirectionCodes));
}

// All 440 block bytes are decoded whatever the grid size; the high nibble is the direction code
// and the low nibble the spacing code.
Features Decode(const SimTemplate& t) {
    Features f;
    f.quality = t[3];
    f.columns = std::min<int>(t[4], SIM_MAX_BLOCK_COLUMNS);
    f.rows = std::min<int>(t[5], SIM_MAX_BLOCK_ROWS);
    f.spacing = t[6];
    f.merged = t[7];
    for (int i = 0; i < kMaxBlocks; ++i) {
        const uint8_t code = t[kDirections + i];
        f.direction[i] = code == SIM_NO_RIDGE ? SIM_NO_RIDGE : CodeDegrees(code / kSpacingCodes);
        f.spacingCode[i] = code % kSpacingCodes;
    }
    return f;
}

void Encode(const Features& f, SimTemplate& t) {
    // Zero-filling leaves blocks past the grid and bytes 448..495 at zero.
    t.fill(0);
    t[0] = 'W';
    t[1] = 'X';
    t[2] = 1;
    t[3] = static_cast<uint8_t>(std::clamp(f.quality, 0, 100));
    t[4] = static_cast<uint8_t>(f.columns);
    t[5] = static_cast<uint8_t>(f.rows);
    t[6] = static_cast<uint8_t>(std::clamp(f.spacing, 0, 255));
    // A template always counts at least one capture.
    t[7] = static_cast<uint8_t>(std::clamp(f.merged, 1, 255));
    for (int i = 0; i < kMaxBlocks; ++i) {
        // Blocks past columns * rows stay zero.
        if (i >= f.columns * f.rows) {
            continue;
        }
        t[kDirections + i] = f.direction[i] == SIM_NO_RIDGE
                                 ? SIM_NO_RIDGE
                                 : static_cast<uint8_t>(DirectionCode(f.direction[i]) * kSpacingCodes +
                                                        std::min<int>(f.spacingCode[i], 14));
    }
    // Written last because the sum covers every byte set above.
    PutU16(&t[kChecksumOffset], PacketChecksum(t.data(), kChecksumOffset));
}

// cos(2 * difference) for a difference of directions in degrees.
double Agreement(int a, int b) {
    // Built once, on the first call.
    static const std::vector<double> table = [] {
        std::vector<double> values(180);
        for (int d = 0; d < 180; ++d) {
            values[d] = std::cos(2 * d * kPi / 180);
        }
        return values;
    }();
    // Directions are axial: a difference of 0 gives 1, 45 gives 0 and 90 gives -1.
    return table[std::abs(a - b) % 180];
}

// Gradient moments of one block and its grey-level spread.
struct BlockMoments {
    double xx = 0;
    double yy = 0;
    double xy = 0;
    double spread = 0;
    double mean = 0;
};

// Sums products of 3x3 Sobel gradients over one block, plus the mean and standard deviation of its
// grey levels.
BlockMoments Moments(const SimImage& image, int left, int top) {
    auto pixel = [&](int x, int y) {
        // Clamping repeats the edge pixels, so border blocks need no special case.
        x = std::clamp(x, 0, image.width - 1);
        y = std::clamp(y, 0, image.height - 1);
        return static_cast<int>(image.pixels[static_cast<size_t>(y) * image.width + x]);
    };
    BlockMoments m;
    double sum = 0;
    double squares = 0;
    for (int y = top; y < top + SIM_BLOCK_SIZE; ++y) {
        for (int x = left; x < left + SIM_BLOCK_SIZE; ++x) {
            const int gx = pixel(x + 1, y - 1) + 2 * pixel(x + 1, y) + pixel(x + 1, y + 1) -
                           pixel(x - 1, y - 1) - 2 * pixel(x - 1, y) - pixel(x - 1, y + 1);
            const int gy = pixel(x - 1, y + 1) + 2 * pixel(x, y + 1) + pixel(x + 1, y + 1) -
                           pixel(x - 1, y - 1) - 2 * pixel(x, y - 1) - pixel(x + 1, y - 1);
            m.xx += gx * gx;
            m.yy += gy * gy;
            m.xy += gx * gy;
            const int p = pixel(x, y);
            sum += p;
            squares += p * p;
        }
    }
    const double n = SIM_BLOCK_SIZE * SIM_BLOCK_SIZE;
    m.mean = sum / n;
    // The max keeps rounding from making the variance slightly negative before the root.
    m.spread = std::sqrt(std::max(0.0, squares / n - m.mean * m.mean));
    return m;
}

// Bilinear interpolation that reads x0 + 1 and y0 + 1 without bounds checks; callers keep the
// point inside.
double Sample(const SimImage& image, double x, double y) {
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    auto p = [&](int xx, int yy) { return image.pixels[static_cast<size_t>(yy) * image.width + xx]; };
    return (1 - fy) * ((1 - fx) * p(x0, y0) + fx * p(x0 + 1, y0)) +
           fy * ((1 - fx) * p(x0, y0 + 1) + fx * p(x0 + 1, y0 + 1));
}

// Ridge spacing across the ridges through a point, from the distance between crossings of the mean.
double Spacing(const SimImage& image, double cx, double cy, double across) {
    // 37 samples along the line across the ridges, each the sum of five samples beside the line to
    // smooth noise.
    constexpr int half = 18;
    const double ux = std::cos(across);
    const double uy = std::sin(across);
    // The 21-pixel margin covers the farthest sample, about 18.1 pixels from the centre, plus its
    // bilinear neighbour; near the edge the spacing counts as unknown.
    if (cx - half - 3 < 0 || cy - half - 3 < 0 || cx + half + 3 >= image.width - 1 ||
        cy + half + 3 >= image.height - 1) {
        return 0;
    }
    double profile[2 * half + 1];
    double mean = 0;
    for (int t = -half; t <= half; ++t) {
        double value = 0;
        for (int k = -2; k <= 2; ++k) {
            value += Sample(image, cx + t * ux - k * uy, cy + t * uy + k * ux);
        }
        profile[t + half] = value;
        mean += value;
    }
    mean /= 2 * half + 1;
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (int i = 1; i <= 2 * half; ++i) {
        const double a = profile[i - 1] - mean;
        const double b = profile[i] - mean;
        if ((a < 0) != (b < 0)) {
            // Linear interpolation of the crossing: a = -2, b = 6 places it a quarter of a step
            // past sample i - 1.
            const double at = i - 1 + a / (a - b);
            if (first < 0) {
                first = at;
            }
            last = at;
            ++crossings;
        }
    }
    // The profile crosses its mean twice per ridge period, so crossings at 1, 5 and 9 give 2 * 8 /
    // 2 = 8 pixels. Fewer than three crossings give 0.
    return crossings >= 3 ? 2 * (last - first) / (crossings - 1) : 0;
}

// The alignment of b on a whose ridge directions agree best, with that agreement (-1..1), the agreement
// of the ridge spacings there (0..1) and the overlap in blocks.
struct Alignment {
    int dx = 0;
    int dy = 0;
    // Starts at -1 so that any alignment with enough overlap beats it; overlap stays 0 when none
    // qualifies.
    double agreement = -1;
    double spacing = 0;
    int overlap = 0;
};

int RidgeBlocks(const Features& f) {
    int count = 0;
    for (int i = 0; i < f.columns * f.rows; ++i) {
        count += f.direction[i] != SIM_NO_RIDGE;
    }
    return count;
}

Alignment Align(const Features& a, const Features& b) {
    // At least 40 common ridge blocks, or half the smaller ridge count when that is larger.
    const int minOverlap = std::max(40, std::min(RidgeBlocks(a), RidgeBlocks(b)) / 2);
    // Centres the grids on each other: 18 columns in a and 20 in b give 1.
    const int baseX = (b.columns - a.columns) / 2;
    const int baseY = (b.rows - a.rows) / 2;
    Alignment best;
    for (int sy = -kSearch; sy <= kSearch; ++sy) {
        for (int sx = -kSearch; sx <= kSearch; ++sx) {
            double sum = 0;
            double spacing = 0;
            int overlap = 0;
            for (int r = 0; r < a.rows; ++r) {
                for (int c = 0; c < a.columns; ++c) {
                    const int at = r * a.columns + c;
                    const int column = c + baseX + sx;
                    const int row = r + baseY + sy;
                    const uint8_t db = b.At(column, row);
                    if (a.direction[at] != SIM_NO_RIDGE && db != SIM_NO_RIDGE) {
                        sum += Agreement(a.direction[at], db);
                        const int apart =
                            std::abs(a.spacingCode[at] - b.spacingCode[row * b.columns + column]);
                        // A code difference of 0 scores 1, 1 (0.6 pixels) scores 0.83, 2 scores
                        // 0.33, and 3 or more scores 0.
                        spacing += std::clamp(1 - (apart * kSpacingStep - 0.4) / 1.2, 0.0, 1.0);
                        ++overlap;
                    }
                }
            }
            // The strict comparison keeps the first of equally good shifts, scanning rows of
            // shifts from -2.
            if (overlap >= minOverlap && sum / overlap > best.agreement) {
                best = {baseX + sx, baseY + sy, sum / overlap, spacing / overlap, overlap};
            }
        }
    }
    return best;
}

int Score(const Features& a, const Features& b) {
    const Alignment alignment = Align(a, b);
    if (alignment.overlap == 0) {
        return 0;
    }
    // Flow is 0 at an agreement of 0.85 or less and 1 at 0.98. Spacing is 0 at 0.35 or less and 1
    // at 0.75, so 0.915 and 0.55 give 0.5 * 0.5 = 25.
    const double flow = std::clamp((alignment.agreement - 0.85) / 0.13, 0.0, 1.0);
    const double spacing = std::clamp((alignment.spacing - 0.35) / 0.4, 0.0, 1.0);
    return static_cast<int>(std::lround(100 * flow * spacing));
}

}  // namespace

bool ExtractTemplate(const SimImage& image, SimTemplate& out) {
    if (image.width < SIM_BLOCK_SIZE || image.height < SIM_BLOCK_SIZE ||
        image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
        return false;
    }
    Features f;
    // A 256-pixel width gives 21 columns, capped at 20, so 240 pixels are used and left is 8.
    f.columns = std::min(SIM_MAX_BLOCK_COLUMNS, image.width / SIM_BLOCK_SIZE);
    f.rows = std::min(SIM_MAX_BLOCK_ROWS, image.height / SIM_BLOCK_SIZE);
    const int left = (image.width - f.columns * SIM_BLOCK_SIZE) / 2;
    const int top = (image.height - f.rows * SIM_BLOCK_SIZE) / 2;
    std::vector<BlockMoments> moments(static_cast<size_t>(f.columns) * f.rows);
    std::vector<uint8_t> textured(moments.size());
    for (int r = 0; r < f.rows; ++r) {
        for (int c = 0; c < f.columns; ++c) {
            const BlockMoments m = Moments(image, left + c * SIM_BLOCK_SIZE, top + r * SIM_BLOCK_SIZE);
            moments[r * f.columns + c] = m;
            // Only blocks with contrast that are not near white count as textured.
            textured[r * f.columns + c] = m.spread > 20 && m.mean < 225;
        }
    }
    std::vector<double> spacings;
    std::vector<double> blockSpacing(moments.size());
    int ridgeBlocks = 0;
    for (int r = 0; r < f.rows; ++r) {
        for (int c = 0; c < f.columns; ++c) {
            const int at = r * f.columns + c;
            f.direction[at] = SIM_NO_RIDGE;
            if (!textured[at]) {
                continue;
            }
            double a = 0, b = 0, energy = 0;
            // Gradient moments of the textured neighbours combine in doubled-angle form, so
            // opposite gradients reinforce instead of cancelling.
            for (int rr = std::max(0, r - 1); rr <= std::min(f.rows - 1, r + 1); ++rr) {
                for (int cc = std::max(0, c - 1); cc <= std::min(f.columns - 1, c + 1); ++cc) {
                    const BlockMoments& m = moments[rr * f.columns + cc];
                    if (textured[rr * f.columns + cc]) {
                        a += m.xx - m.yy;
                        b += 2 * m.xy;
                        energy += m.xx + m.yy;
                    }
                }
            }
            // Low coherence means no dominant direction, and the block stays without ridges.
            if (energy <= 0 || std::hypot(a, b) / energy < 0.3) {
                continue;
            }
            // Half the doubled angle is the mean gradient direction, which runs across the ridges;
            // adding 90 degrees gives the ridge direction.
            const double across = 0.5 * std::atan2(b, a);
            const long degrees = std::lround((across + kPi / 2) * 180 / kPi);
            // Folds negative values and 180 into 0..179: an across angle of -pi/2 and one of pi/2
            // both give 0.
            f.direction[at] = static_cast<uint8_t>(((degrees % 180) + 180) % 180);
            ++ridgeBlocks;
            const double spacing =
                Spacing(image, left + (c + 0.5) * SIM_BLOCK_SIZE, top + (r + 0.5) * SIM_BLOCK_SIZE, across);
            // Only spacings between 3 and 25 pixels count.
            if (spacing > 3 && spacing < 25) {
                spacings.push_back(spacing);
                blockSpacing[at] = spacing;
            }
        }
    }
    if (ridgeBlocks < SIM_MIN_RIDGE_BLOCKS) {
        return false;
    }
    if (!spacings.empty()) {
        // The median, the upper one for an even count, is stored in tenths of a pixel.
        std::nth_element(spacings.begin(), spacings.begin() + static_cast<long>(spacings.size() / 2),
                         spacings.end());
        f.spacing = static_cast<int>(std::lround(spacings[spacings.size() / 2] * 10));
    }
    // Each block takes the mean spacing of its neighbourhood; blocks without a measured neighbour take
    // the finger's typical spacing.
    for (int r = 0; r < f.rows; ++r) {
        for (int c = 0; c < f.columns; ++c) {
            double sum = 0;
            int count = 0;
            for (int rr = std::max(0, r - 1); rr <= std::min(f.rows - 1, r + 1); ++rr) {
                for (int cc = std::max(0, c - 1); cc <= std::min(f.columns - 1, c + 1); ++cc) {
                    if (blockSpacing[rr * f.columns + cc] > 0) {
                        sum += blockSpacing[rr * f.columns + cc];
                        ++count;
                    }
                }
            }
            // With no spacing measured anywhere, f.spacing is 0 and the code is 0.
            f.spacingCode[r * f.columns + c] = SpacingCode(count > 0 ? sum / count : f.spacing / 10.0);
        }
    }
    // 250 ridge blocks or more give 100; 125 give 50.
    f.quality = std::min(100, ridgeBlocks * 100 / 250);
    f.merged = 1;
    Encode(f, out);
    return true;
}

bool IsValidTemplate(const uint8_t* bytes) {
    // Reads up to the checksum bytes, so the caller must supply a full TEMPLATE_SIZE buffer.
    if (bytes[0] != 'W' || bytes[1] != 'X' || bytes[2] != 1 || bytes[3] > 100) {
        return false;
    }
    if (bytes[4] < 1 || bytes[4] > SIM_MAX_BLOCK_COLUMNS || bytes[5] < 1 || bytes[5] > SIM_MAX_BLOCK_ROWS) {
        return false;
    }
    const int blocks = bytes[4] * bytes[5];
    for (int i = 0; i < blocks; ++i) {
        const uint8_t code = bytes[kDirections + i];
        // A spacing nibble of 15 may only occur in the byte 255. Bytes past the grid are not
        // checked.
        if (code % kSpacingCodes == kSpacingCodes - 1 && code != SIM_NO_RIDGE) {
            return false;
        }
    }
    return GetU16(bytes + kChecksumOffset) == PacketChecksum(bytes, kChecksumOffset);
}

int MatchScore(const SimTemplate& a, const SimTemplate& b) {
    return Score(Decode(a), Decode(b));
}

int RidgeBlockCount(const SimTemplate& t) {
    return RidgeBlocks(Decode(t));
}

int MatchThreshold(uint32_t securityLevel) {
    static const int thresholds[] = {45, 50, 55, 58, 62};
    // Levels outside 1..5 are clamped: 0 reads as 45, 9 as 62.
    return thresholds[std::clamp<uint32_t>(securityLevel, 1, 5) - 1];
}

bool MergeTemplates(const SimTemplate* const* templates, int count, SimTemplate& out) {
    if (count < 1) {
        return false;
    }
    const Features base = Decode(*templates[0]);
    std::vector<double> sumCos(kMaxBlocks), sumSin(kMaxBlocks);
    std::vector<int> seen(kMaxBlocks), spacingSums(kMaxBlocks);
    Features merged = base;
    // Counts captures from zero; each input adds its own count, at least 1.
    merged.merged = 0;
    int spacingSum = 0, spacingCount = 0;
    for (int i = 0; i < count; ++i) {
        const Features f = Decode(*templates[i]);
        // The first template keeps a zero shift, so it lines up with itself.
        Alignment alignment;
        if (i > 0) {
            // Any later template scoring under 45 against the first fails the merge before out is
            // written.
            if (Score(base, f) < MatchThreshold(1)) {
                return false;
            }
            alignment = Align(base, f);
        }
        for (int r = 0; r < base.rows; ++r) {
            for (int c = 0; c < base.columns; ++c) {
                const uint8_t d = f.At(c + alignment.dx, r + alignment.dy);
                if (d != SIM_NO_RIDGE) {
                    const int at = r * base.columns + c;
                    // Summing doubled-angle vectors lets 0 and 179 degrees average to about 0
                    // instead of 90.
                    sumCos[at] += std::cos(2 * d * kPi / 180);
                    sumSin[at] += std::sin(2 * d * kPi / 180);
                    spacingSums[at] += f.spacingCode[(r + alignment.dy) * f.columns + c + alignment.dx];
                    ++seen[at];
                }
            }
        }
        // Templates with unknown spacing are left out of the mean.
        if (f.spacing > 0) {
            spacingSum += f.spacing;
            ++spacingCount;
        }
        merged.quality = std::max(merged.quality, f.quality);
        merged.merged += std::max(1, f.merged);
    }
    for (int at = 0; at < base.columns * base.rows; ++at) {
        merged.direction[at] = SIM_NO_RIDGE;
        // The mean vector length is 1 when all views agree; at 0.3 or below the block becomes
        // ridgeless.
        if (seen[at] > 0 && std::hypot(sumCos[at], sumSin[at]) / seen[at] > 0.3) {
            // atan2 gives the doubled angle in radians, and * 90 / pi halves it into degrees:
            // sumCos 0 and sumSin 2 give 45.
            const long degrees = std::lround(std::atan2(sumSin[at], sumCos[at]) * 90 / kPi);
            merged.direction[at] = static_cast<uint8_t>(((degrees % 180) + 180) % 180);
            // Rounded mean of the spacing codes: codes 4 and 5 give (9 + 1) / 2 = 5.
            merged.spacingCode[at] = static_cast<uint8_t>((spacingSums[at] + seen[at] / 2) / seen[at]);
        }
    }
    // Integer mean, truncated.
    merged.spacing = spacingCount > 0 ? spacingSum / spacingCount : 0;
    Encode(merged, out);
    return true;
}
