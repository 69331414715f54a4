/*
 * Computes SHA-256 incrementally. Update gathers input into 64-byte blocks and hands each full one
 * to Block, which mixes it into the eight-word state. Finish pads the message through the same
 * Update path, then reads the state out big-endian. m_length counts every byte given, so Finish
 * reads it before padding adds more. Sha256Hex and Sha256OfFile each use one object; Sha256OfFile
 * feeds it a file in 64 KiB chunks under a size limit.
 */
#include "station/Sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/RegularFile.h"

namespace {

// One constant per round, added into t1 in round i of Block.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The state every digest starts from; the constructor copies it into m_state.
constexpr std::array<uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Bytes read from a file at a time.
constexpr size_t kChunk = 64 * 1024;

// Right rotation. bits must be 1 to 31, as in every call here, since a shift by 32 is undefined
// for uint32_t.
uint32_t Rotate(uint32_t value, int bits) {
    return (value >> bits) | (value << (32 - bits));
}

// High nibble first, so the byte 0x3a gives "3a"; 32 bytes give 64 digits.
std::string Hex(const std::array<uint8_t, 32>& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// Why a file could not be opened for reading, from errno.
std::string OpenFailure(const std::string& path) {
    // Reads errno, so it must run right after the failed open, before any other call can change
    // errno.
    if (errno == EINVAL || errno == EISDIR) {
        return path + " is not a regular file";
    }
    return "cannot open " + path + ": " + std::strerror(errno);
}

}  // namespace

Sha256::Sha256() : m_state(kInitial) {}

// Takes the block's sixteen big-endian words, expands them to 64 schedule words, runs 64 rounds
// over copies of the state and adds the result back into m_state. Each block therefore builds on
// all earlier ones.
void Sha256::Block(const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = static_cast<uint32_t>(block[4 * i]) << 24 | static_cast<uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<uint32_t>(block[4 * i + 2]) << 8 | static_cast<uint32_t>(block[4 * i + 3]);
    }
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 =
            h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

void Sha256::Update(const uint8_t* data, size_t size) {
    m_length += size;
    while (size > 0) {
        // With nothing buffered, whole blocks are hashed straight from the caller's bytes without
        // a copy; the buffer only gathers partial blocks.
        if (m_buffered == 0 && size >= m_buffer.size()) {
            Block(data);
            data += m_buffer.size();
            size -= m_buffer.size();
            continue;
        }
        // Example: with 10 bytes buffered and 100 given, 54 fill the buffer and make a block. The
        // other 46 are then buffered, since 46 is less than a block.
        const size_t take = std::min(size, m_buffer.size() - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, data, take);
        m_buffered += take;
        data += take;
        size -= take;
        if (m_buffered == m_buffer.size()) {
            Block(m_buffer.data());
            m_buffered = 0;
        }
    }
}

std::array<uint8_t, 32> Sha256::Finish() {
    // A one bit, zeros up to 56 bytes into a block, and the message's length in bits.
    const uint64_t bits = m_length * 8;
    const uint8_t one = 0x80;
    // bits was read before this Update, since every Update adds to m_length.
    Update(&one, 1);
    const uint8_t zero = 0;
    // A 3-byte message reaches 4 bytes with the one bit and pads within one block. A 56-byte
    // message reaches 57, so the zeros complete that block and run on to 56 bytes of a second.
    while (m_buffered != 56) {
        Update(&zero, 1);
    }
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    }
    // These 8 bytes complete the block exactly, so Update hashes it and nothing stays buffered.
    Update(length, sizeof(length));
    std::array<uint8_t, 32> digest{};
    for (size_t i = 0; i < 8; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            // Each state word goes out most significant byte first.
            digest[4 * i + j] = static_cast<uint8_t>(m_state[i] >> (24 - 8 * j));
        }
    }
    return digest;
}

std::string Sha256Hex(const uint8_t* data, size_t size) {
    Sha256 sha;
    sha.Update(data, size);
    return Hex(sha.Finish());
}

std::optional<std::string> Sha256OfFile(const std::string& path, std::string* error, uint64_t limit) {
    // ignored lets why be written even when the caller passed no error string.
    std::string ignored;
    std::string& why = error != nullptr ? *error : ignored;
    uint64_t size = 0;
    const FileDescriptor file = OpenRegularFileForReading(path.c_str(), &size);
    if (!file.IsOpen()) {
        why = OpenFailure(path);
        return std::nullopt;
    }
    const std::string tooLong = path + " is longer than " + std::to_string(limit) + " bytes";
    // A file already over the limit when opened is refused before any read.
    if (size > limit) {
        why = tooLong;
        return std::nullopt;
    }
    Sha256 sha;
    std::vector<uint8_t> chunk(kChunk);
    uint64_t total = 0;
    for (;;) {
        const ssize_t count = ReadUpTo(file.Get(), chunk.data(), chunk.size());
        if (count < 0) {
            why = "cannot read " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        // The file may have grown since it was opened.
        total += static_cast<uint64_t>(count);
        // Checked during the reads too, so a file that grew after opening is still stopped at the
        // limit.
        if (total > limit) {
            why = tooLong;
            return std::nullopt;
        }
        sha.Update(chunk.data(), static_cast<size_t>(count));
        // A read shorter than a chunk, including one of zero bytes, is taken as the end of the
        // file.
        if (static_cast<size_t>(count) < chunk.size()) {
            break;
        }
    }
    // On success error comes back empty, whatever it held before.
    why.clear();
    return Hex(sha.Finish());
}
