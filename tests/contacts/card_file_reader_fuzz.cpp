// libFuzzer target for the card file reader (vCard, jCard, xCard, and files in a code page):
// `make fuzz` builds it with clang and runs it, once per form with its own seeds.
#include "tests/contacts/contact_reader_properties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const std::optional<std::string> violation = cardReaderViolation(bytes)) {
        std::fprintf(stderr, "%s\n", violation->c_str());
        std::abort();
    }
    return 0;
}
