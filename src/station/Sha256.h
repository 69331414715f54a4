#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// SHA-256 (FIPS 180-4): the digests that pin a plan's files and name the plan a run followed.

// A digest computed over bytes given in pieces.
class Sha256 {
public:
    Sha256();
    void Update(const uint8_t* data, size_t size);
    // The digest of everything given; the object is spent afterwards.
    std::array<uint8_t, 32> Finish();

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> m_state;
    std::array<uint8_t, 64> m_buffer{};
    size_t m_buffered = 0;
    uint64_t m_length = 0;  // bytes given so far
};

// The digest in 64 lower-case hex digits.
std::string Sha256Hex(const uint8_t* data, size_t size);

// The largest file Sha256OfFile reads unless told otherwise: more than any firmware or backup file.
inline constexpr uint64_t SHA256_FILE_LIMIT = 64ull << 20;

// The digest of a regular file's bytes, read in pieces, never more than limit bytes; nothing, with the
// reason in error, for a file that is missing, not a regular one (opened without waiting), longer than
// the limit, or unreadable.
std::optional<std::string> Sha256OfFile(const std::string& path, std::string* error,
                                        uint64_t limit = SHA256_FILE_LIMIT);
