#include "cups_queue.h"

#include <QLibrary>

#include <cstring>

namespace {

// The few declarations of the CUPS library used here, whose layout has been stable since CUPS
// 1.1. The library is loaded at run time, as Qt's own print support loads it: no build needs
// its headers, and a system without CUPS simply cannot tell.
struct CupsOption {
    char *name;
    char *value;
};
struct CupsDest {
    char *name;
    char *instance;
    int isDefault;
    int numOptions;
    CupsOption *options;
};
using GetNamedDest = CupsDest *(*)(void *http, const char *name, const char *instance);
using GetOption = const char *(*)(const char *name, int numOptions, CupsOption *options);
using FreeDests = void (*)(int numDests, CupsDest *dests);

} // namespace

std::optional<bool> cupsAcceptsJobs(const QString &printer)
{
    QLibrary cups(QStringLiteral("cups"), 2);
    const auto getNamedDest = reinterpret_cast<GetNamedDest>(cups.resolve("cupsGetNamedDest"));
    const auto getOption = reinterpret_cast<GetOption>(cups.resolve("cupsGetOption"));
    const auto freeDests = reinterpret_cast<FreeDests>(cups.resolve("cupsFreeDests"));
    if (!getNamedDest || !getOption || !freeDests)
        return std::nullopt;
    CupsDest *dest = getNamedDest(nullptr, printer.toLocal8Bit().constData(), nullptr);
    if (!dest)
        return std::nullopt;
    std::optional<bool> accepting;
    if (const char *value = getOption("printer-is-accepting-jobs", dest->numOptions, dest->options))
        accepting = std::strcmp(value, "true") == 0;
    freeDests(1, dest);
    return accepting;
}
