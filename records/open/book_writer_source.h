// Picks the writer for a book by its name, as openRecordSource picks the record source.
#pragma once

#include "records/book_writer.h"

#include <memory>

// The writer for the existing book `name` (a book opened through openRecordSource first, which
// makes a new one when no file has the name). Throws Failure when the book takes no stores.
std::unique_ptr<BookWriter> openBookWriter(const QString &name);
