/*
 * Draws synthetic fingerprint images that are deterministic in a finger ID and a capture number.
 * MakeShape draws one finger's parameters from a generator seeded by its ID, and RidgeDistance
 * turns them into a field whose level lines are the ridges. RenderMaster samples that field into a
 * master image larger than the sensor. MasterCache keeps recent masters, and CaptureFinger cuts a
 * shifted window out of a master, optionally blurred by Smear, and adds its own brightness,
 * contrast and noise.
 */
#include "sim/SimFinger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

#include "sim/SimRandom.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The pattern is drawn larger than the sensor so that a capture can be shifted.
constexpr int kMargin = 8;
// With the 8-pixel margin on each side, the master is 258 by 282 pixels for the 242 by 266 sensor.
constexpr int kMasterWidth = SIM_IMAGE_WIDTH + 2 * kMargin;
constexpr int kMasterHeight = SIM_IMAGE_HEIGHT + 2 * kMargin;
// A shift of at most 4 stays inside the 8-pixel margin, so every sensor pixel maps to a master
// pixel.
constexpr int kMaxShift = 4;
constexpr uint8_t kBackground = 238;

enum class PatternKind { Arch, Loop, Whorl };

struct Minutia {
    double x;
    double y;
    double turn;
};

// What makes one finger: its pattern kind, where its core sits, how its ridges run and where they end.
struct FingerShape {
    PatternKind kind = PatternKind::Arch;
    double coreX = 0;
    double coreY = 0;
    double rotation = 0;
    double period = 9;
    double archHeight = 0;
    double archWidth = 0;
    double loopTilt = 0;
    double whorlStretch = 1;
    int spiral = 0;
    double innerRadius = 0;
    double bandAmplitude = 0;
    double bandLength = 0;
    double bandPhase = 0;
    // Slow bends of the whole ridge flow: wave vector (x, y), amplitude and phase of each.
    std::array<std::array<double, 4>, 3> bends{};
    double maskX = 0;
    double maskY = 0;
    double maskA = 0;
    double maskB = 0;
    std::array<Minutia, 24> minutiae{};
    int minutiaCount = 0;
};

FingerShape MakeShape(uint32_t fingerId) {
    // The generator is seeded only from the finger ID, so the same ID always gives the same shape.
    SimRandom random(0x5F1A6E00ull + fingerId * 0x100000001B3ull);
    FingerShape shape;
    const int kind = random.Int(0, 9);
    // A draw of 0 gives an arch, 1 to 5 a loop, and anything above that a whorl.
    shape.kind = kind < 1 ? PatternKind::Arch : (kind < 6 ? PatternKind::Loop : PatternKind::Whorl);
    shape.coreX = kMasterWidth / 2.0 + random.Uniform(-28, 28);
    // On the 258 by 282 master, the core lies near x = 129 and y = 124, each within 28 pixels.
    shape.coreY = kMasterHeight * 0.44 + random.Uniform(-28, 28);
    shape.rotation = random.Uniform(-0.4, 0.4);
    shape.period = random.Uniform(7.5, 11.5);
    shape.archHeight = random.Uniform(25, 60);
    shape.archWidth = random.Uniform(35, 70);
    shape.loopTilt = (random.Int(0, 1) ? 1 : -1) * random.Uniform(0.3, 0.8);
    shape.whorlStretch = random.Uniform(0.65, 1.0);
    shape.spiral = random.Int(-1, 1);
    shape.innerRadius = random.Uniform(55, 85);
    shape.bandAmplitude = random.Uniform(0.12, 0.25);
    shape.bandLength = random.Uniform(25, 45);
    shape.bandPhase = random.Uniform(0, 2 * kPi);
    for (auto& bend : shape.bends) {
        const double angle = random.Uniform(0, 2 * kPi);
        const double wavelength = random.Uniform(90, 180);
        const double k = 2 * kPi / wavelength;
        // The amplitude is divided by k, so the slope of each bend, amplitude times k, stays
        // between 0.15 and 0.35 whatever its wavelength; each bend tilts the ridge flow gently and
        // never folds it.
        bend = {k * std::cos(angle), k * std::sin(angle), random.Uniform(0.15, 0.35) / k,
                random.Uniform(0, 2 * kPi)};
    }
    shape.maskX = kMasterWidth / 2.0 + random.Uniform(-6, 6);
    shape.maskY = kMasterHeight / 2.0 + random.Uniform(-6, 6);
    shape.maskA = random.Uniform(98, 116);
    shape.maskB = random.Uniform(118, 136);
    shape.minutiaCount = random.Int(14, static_cast<int>(shape.minutiae.size()));
    for (int i = 0; i < shape.minutiaCount; ++i) {
        const double angle = random.Uniform(0, 2 * kPi);
        // The square root of a uniform value spreads the minutiae evenly over the area rather than
        // crowding the centre, and 0.85 keeps them inside the finger's ellipse.
        const double radius = std::sqrt(random.Uniform(0, 1)) * 0.85;
        shape.minutiae[i] = {shape.maskX + std::cos(angle) * radius * shape.maskA,
                             shape.maskY + std::sin(angle) * radius * shape.maskB,
                             random.Int(0, 1) ? 1.0 : -1.0};
    }
    return shape;
}

// The ridge count from a reference line: ridges run along the lines where it is constant.
double RidgeDistance(const FingerShape& shape, double x, double y) {
    const double dx = x - shape.coreX;
    const double dy = y - shape.coreY;
    const double c = std::cos(shape.rotation);
    const double s = std::sin(shape.rotation);
    const double u = c * dx + s * dy;
    const double v = -s * dx + c * dy;
    // Rotated into the core's frame, the level lines of v plus a Gaussian bump of height
    // archHeight and width archWidth are arched ridges.
    const double arch = v + shape.archHeight * std::exp(-u * u / (2 * shape.archWidth * shape.archWidth));
    if (shape.kind == PatternKind::Arch) {
        return arch;
    }
    double inner;
    if (shape.kind == PatternKind::Loop) {
        const double ct = std::cos(shape.loopTilt);
        const double st = std::sin(shape.loopTilt);
        const double lu = ct * u + st * v;
        const double lv = -st * u + ct * v;
        // Below the tilted axis the distance from the core gives round ridges, the head of the
        // loop; above it the distance from the axis gives straight ridges on both sides, so
        // together they make a U.
        inner = lv < 0 ? std::sqrt(lu * lu + lv * lv) : std::fabs(lu);
    } else {
        inner = std::sqrt(u * u / shape.whorlStretch + v * v * shape.whorlStretch);
    }
    const double r = std::sqrt(u * u + v * v) / shape.innerRadius;
    // The blend falls steeply with distance from the core: at r = 0.5 the weight is about 0.94, at
    // r = 1 about 0.37, and at r = 1.5 under 0.01, so outer ridges follow the arch.
    const double weight = std::exp(-r * r * r * r);
    double bent = weight * inner + (1 - weight) * (arch + shape.innerRadius * 0.5);
    for (const auto& bend : shape.bends) {
        bent += bend[2] * std::sin(bend[0] * dx + bend[1] * dy + bend[3]);
    }
    return bent;
}

// The finger as a whole, before shifting and noise: ridge darkness per pixel, 0 outside the finger.
struct FingerMaster {
    uint32_t fingerId = 0;
    std::vector<int16_t> ridge;
    std::vector<uint8_t> inside;
};

std::unique_ptr<FingerMaster> RenderMaster(uint32_t fingerId) {
    const FingerShape shape = MakeShape(fingerId);
    auto master = std::make_unique<FingerMaster>();
    master->fingerId = fingerId;
    master->ridge.resize(static_cast<size_t>(kMasterWidth) * kMasterHeight);
    master->inside.resize(master->ridge.size());
    const double frequency = 2 * kPi / shape.period;
    for (int y = 0; y < kMasterHeight; ++y) {
        for (int x = 0; x < kMasterWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kMasterWidth + x;
            const double mx = (x - shape.maskX) / shape.maskA;
            const double my = (y - shape.maskY) / shape.maskB;
            const double edge = 1 - std::sqrt(mx * mx + my * my);
            // Pixels outside the finger's ellipse keep the zeros from resize in both ridge and
            // inside.
            if (edge <= 0) {
                continue;
            }
            // Ridges lie closer together in some bands than in others.
            const double distance = RidgeDistance(shape, x, y);
            // The derivative of this term is 1 minus bandAmplitude times a sine, so the local
            // ridge spacing swings by 12 to 25 percent across bands of width bandLength.
            double phase =
                frequency * (distance + shape.bandAmplitude * shape.bandLength *
                                            std::cos(distance / shape.bandLength + shape.bandPhase));
            phase += shape.spiral * std::atan2(y - shape.coreY, x - shape.coreX);
            for (int i = 0; i < shape.minutiaCount; ++i) {
                const Minutia& m = shape.minutiae[i];
                // Adding a whole turn of angle around a point puts a ridge ending or fork there,
                // since one more ridge crosses any loop around it; a turn of +1 or -1 decides on
                // which side the extra ridge lies.
                phase += m.turn * std::atan2(y - m.y, x - m.x);
            }
            // Scaling the cosine by 1.5 and clipping gives ridges with flat tops and bottoms
            // rather than a pure sine.
            const double wave = std::clamp(std::cos(phase) * 1.5, -1.0, 1.0);
            // Fade rises from 0 at the ellipse edge to 1 once edge reaches 1/12, which softens the
            // finger's outline.
            const double fade = std::min(1.0, edge * 12);
            // The stored darkness therefore lies between -95 and 95, and inside between 0 and 255.
            master->ridge[at] = static_cast<int16_t>(std::lround(wave * 95 * fade));
            master->inside[at] = static_cast<uint8_t>(std::lround(fade * 255));
        }
    }
    return master;
}

// The last few fingers drawn, so that repeated captures of a finger cost only the shift and the noise.
class MasterCache {
public:
    // Entries are kept most recently used first, with at most 16 fingers.
    std::shared_ptr<const FingerMaster> Get(uint32_t fingerId) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i] && m_entries[i]->fingerId == fingerId) {
                // This rotate moves the hit to the front and shifts the entries ahead of it down
                // by one.
                std::rotate(m_entries.begin(), m_entries.begin() + static_cast<long>(i),
                            m_entries.begin() + static_cast<long>(i) + 1);
                return m_entries[0];
            }
        }
        // Rendering happens under the lock, so calls that miss at the same time wait for each
        // other. An evicted master stays alive for any caller that still holds its shared pointer.
        std::shared_ptr<const FingerMaster> master = RenderMaster(fingerId);
        // The reverse rotate brings the last, least recent entry to the front, where it is
        // overwritten, which drops it.
        std::rotate(m_entries.rbegin(), m_entries.rbegin() + 1, m_entries.rend());
        m_entries[0] = master;
        return master;
    }

private:
    std::mutex m_mutex;
    std::array<std::shared_ptr<const FingerMaster>, 16> m_entries;
};

MasterCache& Cache() {
    // A function-local static is built on first use, and since C++11 that construction runs once
    // even across threads.
    static MasterCache cache;
    return cache;
}

// Box blur of the ridge darkness, wide enough to wash out every ridge.
std::vector<int16_t> Smear(const std::vector<int16_t>& ridge) {
    std::vector<int16_t> out(ridge.size());
    constexpr int radius = 10;
    for (int y = 0; y < kMasterHeight; ++y) {
        for (int x = 0; x < kMasterWidth; ++x) {
            int sum = 0;
            int count = 0;
            // Sampling every second pixel within 10 pixels gives up to 11 by 11 samples over a
            // 21-pixel window, which is wider than any ridge period of 7.5 to 11.5. There is
            // always at least one sample, so count is never 0.
            for (int yy = std::max(0, y - radius); yy <= std::min(kMasterHeight - 1, y + radius); yy += 2) {
                for (int xx = std::max(0, x - radius); xx <= std::min(kMasterWidth - 1, x + radius);
                     xx += 2) {
                    // Halving each sample also halves the remaining darkness, so a smear comes out
                    // paler.
                    sum += ridge[static_cast<size_t>(yy) * kMasterWidth + xx] / 2;
                    ++count;
                }
            }
            out[static_cast<size_t>(y) * kMasterWidth + x] = static_cast<int16_t>(sum / count);
        }
    }
    return out;
}

}  // namespace

SimImage CaptureFinger(uint32_t fingerId, uint32_t captureNumber, bool smeared) {
    const std::shared_ptr<const FingerMaster> master = Cache().Get(fingerId);
    // The seed mixes both IDs, so a given capture number of a finger always gives the same image,
    // and different numbers give different shifts and noise.
    SimRandom random((static_cast<uint64_t>(fingerId) << 32) ^ (captureNumber * 0x2545F4914F6CDD1Dull) ^
                     0xC0FFEEull);
    const int shiftX = random.Int(-kMaxShift, kMaxShift);
    const int shiftY = random.Int(-kMaxShift, kMaxShift);
    const double contrast = random.Uniform(0.85, 1.1);
    const int brightness = random.Int(-8, 8);
    const std::vector<int16_t> smearedRidge = smeared ? Smear(master->ridge) : std::vector<int16_t>();
    const std::vector<int16_t>& ridge = smeared ? smearedRidge : master->ridge;

    SimImage image;
    image.width = SIM_IMAGE_WIDTH;
    image.height = SIM_IMAGE_HEIGHT;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const size_t from =
                static_cast<size_t>(y + kMargin + shiftY) * kMasterWidth + (x + kMargin + shiftX);
            // The sum of two draws from -9 to 9 gives noise from -18 to 18 that clusters near 0.
            const int noise = random.Int(-9, 9) + random.Int(-9, 9);
            const double inside = master->inside[from] / 255.0;
            // A full ridge at 95 with contrast 1 gives 128 - 95 = 33, and a full valley gives 223.
            // A smear lifts the level by 25.
            const double finger = 128 + brightness + (smeared ? 25 : 0) - contrast * ridge[from];
            // Outside the finger the pixel blends toward the background of 238, with only 40
            // percent of the noise there.
            const double value = inside * finger + (1 - inside) * kBackground + noise * (0.4 + 0.6 * inside);
            image.pixels[static_cast<size_t>(y) * image.width + x] =
                static_cast<uint8_t>(std::clamp<long>(std::lround(value), 0, 255));
        }
    }
    return image;
}
