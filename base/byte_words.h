// Asks of a run of bytes, eight at a time, whether any of them is one of a few: the writers and
// the scans look at every byte they pass on, and most values hold none of the bytes asked for,
// so one test of a word in place of eight tests of a byte is where their time goes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace byte_words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101U;
inline constexpr std::uint64_t kHighs = 0x8080808080808080U;

// Nonzero when some byte of `word` is below `limit` (at most 0x80); exact, as a borrow only ever
// starts at such a byte.
constexpr std::uint64_t below(std::uint64_t word, unsigned char limit)
{
    return (word - kOnes * limit) & ~word & kHighs;
}

// Nonzero when some byte of `word` is `byte`.
constexpr std::uint64_t equal(std::uint64_t word, unsigned char byte)
{
    return below(word ^ (kOnes * byte), 1);
}

// Nonzero when some byte of `word` is beyond ASCII.
constexpr std::uint64_t beyondAscii(std::uint64_t word)
{
    return word & kHighs;
}

// Whether `hit(word)` is nonzero for some word of `bytes`. A run of eight or more ends on a word
// that overlaps the one before; a shorter one is filled up with 'a', so `hit` must not look for
// it (below() a limit beyond 'a' would): a copy of a length known only now costs more than the
// test.
template <typename Hit>
bool any(std::string_view bytes, const Hit &hit)
{
    const char *at = bytes.data();
    const std::size_t size = bytes.size();
    std::uint64_t word = 0;
    if (size < sizeof word) {
        word = kOnes * static_cast<unsigned char>('a');
        for (std::size_t i = 0; i < size; ++i)
            word = (word << 8) | static_cast<unsigned char>(at[i]);
        return hit(word) != 0;
    }
    for (std::size_t i = 0; i + sizeof word < size; i += sizeof word) {
        std::memcpy(&word, at + i, sizeof word);
        if (hit(word) != 0)
            return true;
    }
    std::memcpy(&word, at + size - sizeof word, sizeof word);
    return hit(word) != 0;
}

inline bool isAscii(std::string_view bytes)
{
    return !any(bytes, beyondAscii);
}

} // namespace byte_words
