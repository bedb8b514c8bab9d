/*
 * Fetches the named queue's CUPS destination and reads its acceptance option from it, freeing the
 * destination before returning.
 */
#include "printing/cups_queue.h"

#include <cups/cups.h>

#include <cstring>

std::optional<bool> cupsAcceptsJobs(const QString &printer)
{
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.toLocal8Bit().constData(), nullptr);
    if (!dest)
        return std::nullopt;
    // Stays empty if the option is absent.
    std::optional<bool> accepting;
    if (const char *value = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options))
        accepting = std::strcmp(value, "true") == 0;
    cupsFreeDests(1, dest);
    return accepting;
}
