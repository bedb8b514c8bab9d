// What Add, Edit and Delete say on a book open read-only, the same on every kind of book.
#pragma once

#include "app/main_window.h"
#include "base/failure.h"

#include <QPushButton>

#include <array>

struct ReadOnlyRefusal {
    QPushButton *button;
    QString says;
};

// `why` is the book's own reason, a clause beginning with "as".
inline std::array<ReadOnlyRefusal, 3> readOnlyRefusals(const MainWindow &form, const QString &shownName,
                                                       const QString &why)
{
    const QString readOnly = QStringLiteral("the address book %1 is open read-only, %2.").arg(quoted(shownName), why);
    return {{{form.addButton, QStringLiteral("The entry cannot be added: ") + readOnly},
             {form.editButton, QStringLiteral("The entry cannot be edited: ") + readOnly},
             {form.deleteButton, QStringLiteral("The entry cannot be deleted: ") + readOnly}}};
}
