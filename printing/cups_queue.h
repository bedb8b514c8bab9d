// Whether a CUPS queue takes new jobs. Qt hands a finished document to CUPS without looking at
// the answer, so a queue that refuses jobs would swallow it while the print seemed to succeed;
// asking first lets the print command say so instead.
#pragma once

#include <QString>

#include <optional>

// True or false as CUPS reports the queue `printer`; nothing when CUPS cannot tell (no CUPS
// server, no such queue).
std::optional<bool> cupsAcceptsJobs(const QString &printer);
