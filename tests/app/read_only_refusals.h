// What Add, Edit and Delete say on a book open read-only, the same on every kind of book.
#pragma once

#include "app/form1.h"
#include "base/failure.h"

#include <QPushButton>

#include <array>

struct ReadOnlyRefusal {
    QPushButton *button;
    QString says;
};

// `why` is the book's own reason, a clause beginning with "as".
inline std::array<ReadOnlyRefusal, 3> readOnlyRefusals(const Form1 &form, const QString &shownName, const QString &why)
{
    const QString readOnly = QStringLiteral("the address book %1 is open read-only, %2.").arg(quoted(shownName), why);
    return {{{form.Command2, QStringLiteral("The entry cannot be added: ") + readOnly},
             {form.cmdEdit, QStringLiteral("The entry cannot be edited: ") + readOnly},
             {form.Command3, QStringLiteral("The entry cannot be deleted: ") + readOnly}}};
}
