// Rows handed over inside one step: a statement whose WHERE calls addressbook_keep(...) on each
// row gives the row's values to the program from within SQLite's own loop and returns no row, so
// a scan of a page or of every key costs one sqlite3_step, not one per row. Handing a row back
// through the API (the step's return, the column calls, the step again) costs about as much as
// reading a short value itself.
//
// The statements that use it read the rows in the table's order, which their ORDER BY ID keeps
// without a sort: the function is called row by row as the scan meets them.
#pragma once

#include "records/sqlite/sqlite_handle.h"

#include <exception>

class RowsInOneStep {
public:
    RowsInOneStep() = default;
    RowsInOneStep(const RowsInOneStep &) = delete;
    RowsInOneStep &operator=(const RowsInOneStep &) = delete;

    // Registers addressbook_keep on `db`, direct only, so that no SQL stored in a file can call
    // it; this object must outlive the connection's statements.
    void registerOn(sqlite3 *db);

    // Steps `statement` to its end, handing each call's arguments to `row(values)`, and resets it
    // (a statement left open would hold a read lock on the file). What `row` throws stops the
    // scan and is thrown on; SQLite's own failures throw SqliteFailure, as a step does.
    template <typename Row>
    void run(Statement &statement, Row &row)
    {
        Sink sink{&row, [](void *taker, sqlite3_value **values) { (*static_cast<Row *>(taker))(values); }, {}};
        runWith(statement, sink);
    }

private:
    struct Sink {
        void *taker;
        void (*take)(void *taker, sqlite3_value **values);
        std::exception_ptr failure;
    };
    void runWith(Statement &statement, Sink &sink);
    static void keep(sqlite3_context *context, int count, sqlite3_value **values);

    Sink *sink_ = nullptr; // set while run() steps
};
