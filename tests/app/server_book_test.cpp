// The windows over a book on the run's PostgreSQL server: a URI typed into the chooser opens
// it, other users' additions show in the main window without reopening, and a server that
// cannot be reached leaves the window with no book and a message that hides the password, and
// a viewer's book refuses Add, Edit and Delete at once.
#include "app/data_control.h"
#include "app/field_binding.h"
#include "app/form1.h"
#include "app/frm_open.h"
#include "base/failure.h"
#include "records/book_name.h"
#include "records/postgres/pg_recordset.h"
#include "tests/support/pg_server.h"
#include "tests/support/scripted_message_box.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

EntryValues named(const char *first)
{
    EntryValues values;
    values[0] = QString::fromUtf8(first);
    return values;
}

class ServerBookWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.makeBook({named("Ann"), named("Bob")});
        form.setProgramEnder([] {});
    }
    void openThroughTheChooser(const QString &uri)
    {
        FrmOpen chooser(form, messages, [] { return QStringList{QStringLiteral("/")}; });
        chooser.showModeless();
        chooser.Text1->setFocus();
        QTest::keyClicks(chooser.Text1, uri);
        QTest::mouseClick(chooser.cmdOK, Qt::LeftButton);
    }

    TestDatabase db;
    ScriptedMessageBox messages;
    Form1 form{messages};
};

TEST_F(ServerBookWindow, AUriInTheChooserOpensTheBookAtItsFirstEntry)
{
    openThroughTheChooser(db.uri());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(form.binding()->text(0), "Ann");
    QTest::mouseClick(form.datAddressBook->button(DataControl::Step::Next), Qt::LeftButton);
    EXPECT_EQ(form.binding()->text(0), "Bob");
}

TEST_F(ServerBookWindow, AnotherUsersNewEntryShowsAtTheEndWithoutReopening)
{
    openThroughTheChooser(db.uri());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto other = PgRecordset::open(db.uri());
    other->AddNew();
    other->setPendingText(0, QStringLiteral("Dee"));
    other->storePending();
    // The window's event loop takes the notice in; then Last reaches the new entry.
    const bool arrived = QTest::qWaitFor(
        [this] {
            QTest::mouseClick(form.datAddressBook->button(DataControl::Step::Last), Qt::LeftButton);
            return form.binding()->text(0) == QLatin1String("Dee");
        },
        5000);
    EXPECT_TRUE(arrived) << form.binding()->text(0).toStdString();
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ServerBookWindow, AnotherUsersChangeToTheShownEntryShowsWithoutAnyClick)
{
    openThroughTheChooser(db.uri());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    db.exec(QStringLiteral(R"(UPDATE "Addresses" SET "FirstName" = 'Anna' WHERE "FirstName" = 'Ann')"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return form.binding()->text(0) == QLatin1String("Anna"); }, 5000));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ServerBookWindow, AServerThatCannotBeReachedLeavesNoBookAndHidesThePassword)
{
    openThroughTheChooser(QStringLiteral("postgresql://ann:hunter2@127.0.0.1:1/book?connect_timeout=2"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(messages.shown.size(), 1);
    const QString prompt = messages.shown[0].prompt;
    EXPECT_TRUE(prompt.contains(QLatin1String("postgresql://ann:*****@127.0.0.1:1/book"))) << prompt.toStdString();
    EXPECT_FALSE(prompt.contains(QLatin1String("hunter2"))) << prompt.toStdString();
    EXPECT_FALSE(form.datAddressBook->isOpen());
}

TEST_F(ServerBookWindow, AViewersBookRefusesAddEditAndDeleteAtOnceAndBrowses)
{
    const QString viewer = db.createRole(QStringLiteral("viewer"));
    db.exec(QStringLiteral(R"(GRANT SELECT ON "Addresses", "Addresses Query" TO %1)").arg(viewer));
    const QString uri = db.uri(viewer);
    openThroughTheChooser(uri);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(messages.shown.isEmpty());
    const QString readOnly = QStringLiteral("the address book %1 is open read-only.").arg(quoted(shownBookName(uri)));
    const struct {
        QPushButton *button;
        QString says;
    } cases[] = {
        {form.Command2, QStringLiteral("The entry cannot be added: ") + readOnly},
        {form.cmdEdit, QStringLiteral("The entry cannot be edited: ") + readOnly},
        {form.Command3, QStringLiteral("The entry cannot be deleted: ") + readOnly},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        messages.shown.clear();
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].prompt, c.says);
        EXPECT_FALSE(form.Text1[0]->isEnabled());
        EXPECT_FALSE(form.Command4->isEnabled());
    }
    QTest::mouseClick(form.datAddressBook->button(DataControl::Step::Next), Qt::LeftButton);
    EXPECT_EQ(form.binding()->text(0), "Bob");
    EXPECT_EQ(db.rows().size(), 2u);
}

} // namespace
