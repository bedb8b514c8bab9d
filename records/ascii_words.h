// ASCII eight bytes at a time, as the search compares values with its keyword.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ascii_words {

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = kEveryByte * 0x80;
constexpr std::size_t kWord = sizeof(std::uint64_t);

inline std::uint64_t load8(const char *bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, kWord);
    return word;
}

// The upper case of eight ASCII bytes at once: each byte from 'a' to 'z' loses its 0x20 bit.
// No byte below 0x80 carries into its neighbour here.
inline std::uint64_t asciiUpper8(std::uint64_t word)
{
    const std::uint64_t fromA = word + kEveryByte * (0x80 - 'a');     // high bit where byte >= 'a'
    const std::uint64_t pastZ = word + kEveryByte * (0x80 - 'z' - 1); // high bit where byte > 'z'
    const std::uint64_t lower = fromA & ~pastZ & kHighBits;
    return word - (lower >> 2);
}

} // namespace ascii_words
