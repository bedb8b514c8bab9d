// Starting the program on the earlier program's Access file: the question comes first, Yes
// shows the converted book, No browses and searches the entries read-only, and Add, Edit and
// Delete are refused at once with a clear message.
#include "tests/app/form1_fixture.h"
#include "tests/app/read_only_refusals.h"
#include "tests/support/jet_fixture.h"

#include <QAbstractButton>
#include <QComboBox>

#include <functional>

namespace {

class AccessBookStart : public MainWindowTest {
protected:
    // The main window over a copy of the Access fixture as "Addresses.mdb", answering `answer`.
    void openAccessBook(MessageBox::Answer answer)
    {
        original_ = TempDir::read(jetFixture("addresses-jet4.mdb"));
        ASSERT_FALSE(original_.isEmpty());
        messages_.script({answer});
        QFile::remove(book());
        ASSERT_NO_FATAL_FAILURE(
            open({}, [this](const QString &path) { dir_.write(QFileInfo(path).fileName(), original_); }));
        ASSERT_FALSE(messages_.shown.isEmpty());
        EXPECT_EQ(messages_.shown[0].buttons, MessageBox::Buttons::YesNo);
        EXPECT_TRUE(messages_.shown[0].prompt.contains(QStringLiteral("\"Addresses.mdb\"")));
    }
    QStringList folder() const { return QDir(dir_.path(QString())).entryList(QDir::Files | QDir::Hidden); }
    QString lastPrompt() const { return messages_.shown.isEmpty() ? QString() : messages_.shown.back().prompt; }

    QByteArray original_;
};

TEST_F(AccessBookStart, YesShowsTheConvertedBookAndKeepsTheOriginal)
{
    ASSERT_NO_FATAL_FAILURE(openAccessBook(MessageBox::Answer::Yes));
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(shownEntry(*form_), QStringList({"Marta", "Kowalczyk", "12 Orchard Lane", "Springfield", "Illinois"}));
    EXPECT_EQ(form_->datAddressBook->DatabaseName(), QStringLiteral("Addresses.mdb"));
    EXPECT_EQ(folder(), QStringList({"Addresses (Access original).mdb", "Addresses.mdb"}));
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("Addresses (Access original).mdb"))), original_);
    EXPECT_EQ(readBookWithIds(book()), readmeAddresses());
    form_->mnuExit->trigger();

    auto next = showForm(); // the next start opens our own book without asking
    EXPECT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(next->binding()->text(1), QStringLiteral("Kowalczyk"));
}

TEST_F(AccessBookStart, NoBrowsesAndSearchesTheEntriesReadOnly)
{
    ASSERT_NO_FATAL_FAILURE(openAccessBook(MessageBox::Answer::No));
    EXPECT_EQ(form_->binding()->text(0), QStringLiteral("Marta"));
    QTest::mouseClick(form_->datAddressBook->button(DataControl::Step::Last), Qt::LeftButton);
    EXPECT_EQ(shownEntry(*form_), QStringList({"Olu", "Adeyemi", "", "", ""}));
    QTest::mouseClick(form_->datAddressBook->button(DataControl::Step::Previous), Qt::LeftButton);
    EXPECT_EQ(form_->binding()->text(3), QStringLiteral("札幌市"));
    // Previous on the first entry stays there, with no message.
    QTest::mouseClick(form_->datAddressBook->button(DataControl::Step::First), Qt::LeftButton);
    QTest::mouseClick(form_->datAddressBook->button(DataControl::Step::Previous), Qt::LeftButton);
    EXPECT_EQ(shownEntry(*form_), QStringList({"Marta", "Kowalczyk", "12 Orchard Lane", "Springfield", "Illinois"}));
    EXPECT_EQ(messages_.shown.size(), 1);

    form_->Combo1->setFocus(Qt::MouseFocusReason);
    form_->Combo1->setCurrentIndex(3); // City
    typeInto(form_->txtSearch, QStringLiteral("springfield"));
    messages_.script({MessageBox::Answer::Yes, MessageBox::Answer::No, MessageBox::Answer::Yes});
    click(form_->cmdSearch);
    ASSERT_EQ(messages_.shown.size(), 4);
    EXPECT_EQ(messages_.shown[1].prompt, QStringLiteral("There are 3 Results.  Do you want to see them?"));
    EXPECT_EQ(shownEntry(*form_), QStringList({"Priya", "Raman", "221 Lakeview Drive", "SPRINGFIELD", "Missouri"}));

    form_->mnuExit->trigger();
    // Nothing was converted or renamed; the only new file is the print font settings of the exit.
    EXPECT_EQ(folder(), QStringList({"Addresses.mdb", "Database.ini"}));
    EXPECT_EQ(TempDir::read(book()), original_);
}

TEST_F(AccessBookStart, AddEditAndDeleteAreRefusedAtOnceOnTheEntriesOpenedReadOnly)
{
    ASSERT_NO_FATAL_FAILURE(openAccessBook(MessageBox::Answer::No));
    const auto cases =
        readOnlyRefusals(*form_, QStringLiteral("Addresses.mdb"),
                         QStringLiteral("as it is an Access file from the earlier program, which opens read-only"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        click(c.button);
        EXPECT_EQ(lastPrompt(), c.says);
        EXPECT_EQ(messages_.shown.back().title, QStringLiteral("Address Book"));
        for (QLineEdit *box : form_->Text1)
            EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(form_->Command4->isEnabled());
        EXPECT_EQ(shownEntry(*form_).first(), QStringLiteral("Marta"));
    }
    form_.reset();
    EXPECT_EQ(TempDir::read(book()), original_);
}

} // namespace
