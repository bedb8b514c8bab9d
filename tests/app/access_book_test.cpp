// Starting the program on the earlier program's Access file: the question comes first, Yes
// shows the converted book, No browses the entries read-only and keeps what was typed.
#include "form1.h"
#include "jet_fixture.h"
#include "scripted_message_box.h"
#include "temp_dir.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AccessBookStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousDir_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path(QString())));
        original_ = TempDir::read(jetFixture("addresses-jet4.mdb"));
        ASSERT_FALSE(original_.isEmpty());
        dir_.write(QStringLiteral("Addresses.mdb"), original_);
    }
    void TearDown() override { QDir::setCurrent(previousDir_); }

    std::unique_ptr<Form1> showForm()
    {
        auto form = std::make_unique<Form1>(messages_);
        form->setProgramEnder([this] { ++programEnds_; });
        form->showModeless();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    static QStringList shownEntry(Form1 &form)
    {
        QStringList texts;
        for (std::size_t i = 0; i < kFieldCount; ++i)
            texts << form.binding()->text(i);
        return texts;
    }
    QStringList folder() const { return QDir(dir_.path(QString())).entryList(QDir::Files | QDir::Hidden); }

    TempDir dir_;
    QString previousDir_;
    QByteArray original_;
    ScriptedMessageBox messages_;
    int programEnds_ = 0;
};

TEST_F(AccessBookStartTest, YesShowsTheConvertedBookAndKeepsTheOriginal)
{
    messages_.script({MessageBox::Answer::Yes});
    auto form = showForm();
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0].buttons, MessageBox::Buttons::YesNo);
    EXPECT_TRUE(messages_.shown[0].prompt.contains(QStringLiteral("\"Addresses.mdb\"")));
    EXPECT_EQ(shownEntry(*form), QStringList({"Marta", "Kowalczyk", "12 Orchard Lane", "Springfield", "Illinois"}));
    EXPECT_EQ(form->datAddressBook->DatabaseName(), QStringLiteral("Addresses.mdb"));
    EXPECT_EQ(folder(), QStringList({"Addresses (Access original).mdb", "Addresses.mdb"}));
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("Addresses (Access original).mdb"))), original_);
    EXPECT_EQ(readBookWithIds(dir_.path(QStringLiteral("Addresses.mdb"))), readmeAddresses());
    form->mnuExit->trigger();

    auto next = showForm(); // the next start opens our own book without asking
    EXPECT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(next->binding()->text(1), QStringLiteral("Kowalczyk"));
}

TEST_F(AccessBookStartTest, NoBrowsesReadOnlyAndKeepsWhatWasTyped)
{
    messages_.script({MessageBox::Answer::No});
    auto form = showForm();
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(form->binding()->text(0), QStringLiteral("Marta"));
    QTest::mouseClick(form->datAddressBook->button(DataControl::Step::Last), Qt::LeftButton);
    EXPECT_EQ(shownEntry(*form), QStringList({"Olu", "Adeyemi", "", "", ""}));
    QTest::mouseClick(form->datAddressBook->button(DataControl::Step::Previous), Qt::LeftButton);
    EXPECT_EQ(form->binding()->text(3), QStringLiteral("札幌市"));
    EXPECT_EQ(messages_.shown.size(), 1);

    form->Text1[1]->setEnabled(true);
    form->Text1[1]->setFocus();
    form->Text1[1]->selectAll();
    QTest::keyClicks(form->Text1[1], "Takahashi");
    QTest::mouseClick(form->datAddressBook->button(DataControl::Step::Next), Qt::LeftButton);
    ASSERT_EQ(messages_.shown.size(), 2);
    EXPECT_TRUE(messages_.shown[1].prompt.contains(QStringLiteral("read-only")))
        << messages_.shown[1].prompt.toStdString();
    EXPECT_EQ(messages_.shown[1].title, QStringLiteral("Address Book"));
    EXPECT_EQ(form->Text1[1]->text(), QStringLiteral("Takahashi"));
    EXPECT_EQ(form->binding()->text(0), QStringLiteral("美咲")); // the cursor stayed

    form->mnuExit->trigger();
    EXPECT_EQ(programEnds_, 1);
    EXPECT_EQ(folder(), QStringList({"Addresses.mdb"}));
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("Addresses.mdb"))), original_);
}

} // namespace
