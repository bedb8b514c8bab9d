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
// that overlaps the one before; a shorter one is put in one word from overlapping pieces, each
// read within the run (a copy of a length known only now costs more than the test), the rest
// of the word filled with 'a', so `hit` must not look for 'a' (below() a limit beyond it would).
template <typename Hit>
bool any(std::string_view bytes, const Hit &hit)
{
    const char *at = bytes.data();
    const std::size_t size = bytes.size();
    std::uint64_t word = 0;
    if (size >= sizeof word) {
        for (std::size_t i = 0; i + sizeof word < size; i += sizeof word) {
            std::memcpy(&word, at + i, sizeof word);
            if (hit(word) != 0)
                return true;
        }
        std::memcpy(&word, at + size - sizeof word, sizeof word);
    } else if (size >= 4) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, at, sizeof first);
        std::memcpy(&last, at + size - sizeof last, sizeof last);
        word = first | (std::uint64_t{last} << 32);
    } else if (size > 0) {
        // The first, middle and last byte are every byte of a run of one to three.
        word = kOnes * static_cast<unsigned char>('a');
        word = (word << 8) | static_cast<unsigned char>(at[0]);
        word = (word << 8) | static_cast<unsigned char>(at[size / 2]);
        word = (word << 8) | static_cast<unsigned char>(at[size - 1]);
    } else {
        return false;
    }
    return hit(word) != 0;
}

inline bool isAscii(std::string_view bytes)
{
    return !any(bytes, beyondAscii);
}

} // namespace byte_words
