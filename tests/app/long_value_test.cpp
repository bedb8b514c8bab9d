// A value far longer than a box can usefully show: the box shows its start, marked, refuses
// typing with a message, and the whole value stays as stored and is what the search compares.
#include "app/field_binding.h"
#include "tests/app/form1_fixture.h"

#include <QAction>
#include <QComboBox>

namespace {

using LongValueOnForm = MainWindowTest;

// Ten times the limit, with a start and an end of its own, so a part can be told from the whole.
const QString kLong =
    QStringLiteral("Start ") + QString(10 * kShownTextLimit, QLatin1Char('x')) + QStringLiteral(" end");

// The long value goes into index 2, the address box, with its own start and end around the filler.
// Its size is 6 + 10 * kShownTextLimit + 4 units, which is 100010 at the limit of 10000. Tests
// call this both to fill the book and to build the entry they expect back, so the two copies can
// be compared whole.
Row longRow()
{
    Row r = row("Ann", "Long");
    r[2] = kLong;
    return r;
}

TEST_F(LongValueOnForm, TheBoxShowsTheMarkedStartAndTheOtherBoxesTheirWholeValues)
{
    open({longRow(), row("Bob", "Short", "1 Main St")});
    QLineEdit *box = form_->Text1[2];
    const QString shownText = form_->binding()->text(2);
    // The mark comes on top of the limit, so the shown text is one unit longer than
    // kShownTextLimit.
    EXPECT_EQ(shownText, kLong.left(kShownTextLimit) + QChar(0x2026));
    // For a shortened value this is the full stored size. Zero is the answer for a field shown
    // whole, as the first name is here, so the same call also tells whether a box is shortened.
    EXPECT_EQ(form_->binding()->shortenedLength(2), kLong.size());
    EXPECT_EQ(form_->binding()->shortenedLength(0), 0);
    EXPECT_EQ(box->cursorPosition(), 0); // the start is what shows
    const QString note =
        QStringLiteral("Only the first %1 of the %2 characters of this value are shown; it cannot be changed here.")
            .arg(kShownTextLimit)
            .arg(kLong.size());
    EXPECT_EQ(box->toolTip(), note);
    EXPECT_EQ(box->accessibleDescription(), note);
    // The marker is an action inside the box. It stays there when a short value follows and is
    // merely hidden, which is why front() can be used again after the step to the next entry.
    ASSERT_EQ(box->actions().size(), 1);
    EXPECT_TRUE(box->actions().front()->isVisible());

    // The next entry's box is whole again and takes typing.
    form_->datAddressBook->button(DataControl::Step::Next)->click();
    // The boxes refresh from queued work after a move. The checks on the action, the read-only
    // state and the tooltip look at the box directly, so the queue has to run first.
    settle();
    EXPECT_EQ(form_->binding()->text(2), QStringLiteral("1 Main St"));
    EXPECT_FALSE(box->actions().front()->isVisible());
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(box->toolTip(), QString());
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(LongValueOnForm, ACharacterAcrossTheCutIsLeftOutWholeAndOneBeforeItStays)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const QString x = QStringLiteral("x");
    // With a limit of 10000, the first pair takes units 9999 and 10000. A plain cut would leave
    // half a character, so 9999 letters and the mark are expected. The second pair takes units
    // 9998 and 9999 and ends exactly at the cut, so it stays.
    const struct {
        const char *name;
        QString value;
        QString shown;
    } cases[] = {
        {"the pair across the cut", x.repeated(kShownTextLimit - 1) + emoji + QStringLiteral(" more"),
         x.repeated(kShownTextLimit - 1) + QChar(0x2026)},
        {"the pair just before the cut", x.repeated(kShownTextLimit - 2) + emoji + QStringLiteral(" more"),
         x.repeated(kShownTextLimit - 2) + emoji + QChar(0x2026)},
    };
    // One entry is made for each case, in the same order, so that stepping once per pass keeps the
    // cursor on the entry the case describes.
    std::vector<Row> rows;
    for (const auto &c : cases) {
        Row r = row("Ann");
        r[2] = c.value;
        rows.push_back(r);
    }
    open(rows);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form_->binding()->text(2), c.shown);
        EXPECT_EQ(form_->binding()->shortenedLength(2), c.value.size());
        form_->datAddressBook->button(DataControl::Step::Next)->click();
        settle();
    }
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(LongValueOnForm, TypingIntoTheShortenedBoxIsRefusedWithAMessageAndTheValueIsNeverRewritten)
{
    open({longRow(), row("Bob")});
    // The boxes are disabled while browsing. Editing has to start first, or the keys would be
    // dropped by the disabled box and nothing would test the refusal.
    click(form_->cmdEdit);
    QLineEdit *box = form_->Text1[2];
    // This is the shortened text with its mark. Each attempt below must leave the box showing
    // exactly this.
    const QString before = box->text();
    const struct {
        const char *name;
        std::function<void()> act;
    } tries[] = {
        {"a letter", [box] { QTest::keyClick(box, Qt::Key_A); }},
        {"Backspace at the end",
         [box] {
             // The cursor is moved without selecting, so Backspace aims at the last shown
             // character, which is the mark itself.
             box->end(false);
             QTest::keyClick(box, Qt::Key_Backspace);
         }},
        {"Delete at the start",
         [box] {
             box->home(false);
             QTest::keyClick(box, Qt::Key_Delete);
         }},
        {"paste", [box] { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); }},
        {"a program setting its text", [box] { box->setText(QStringLiteral("short")); }},
    };
    qsizetype messages = 0;
    for (const auto &t : tries) {
        SCOPED_TRACE(t.name);
        box->setFocus();
        t.act();
        settle();
        EXPECT_EQ(form_->binding()->text(2), before);
        // Text set by a program is put back silently, while a user's attempt also brings a
        // message. The string_view makes this a comparison of characters; two const char pointers
        // would be compared by address.
        if (std::string_view(t.name) != "a program setting its text") {
            // The counter goes up before the comparison, so each attempt by a user must add
            // exactly one message. After the loop it stands at four.
            ASSERT_EQ(messages_.shown.size(), ++messages);
            // The limit is written out here as 10000, so a change of kShownTextLimit needs this
            // text changed too.
            EXPECT_TRUE(messages_.shown.last().prompt.startsWith(QStringLiteral("Only the first 10000 of the")))
                << messages_.shown.last().prompt.toStdString();
        }
    }
    // Moving the cursor in it is no change and says nothing.
    QTest::keyClick(box, Qt::Key_Right);
    settle();
    EXPECT_EQ(messages_.shown.size(), messages);

    // Another field typed and stored: the long value stays exactly as it was.
    typeInto(form_->Text1[3], QStringLiteral("Oslo"));
    click(form_->Command4);
    // The expected entry differs from the original in the city alone. The comparison therefore
    // covers all characters of the long value, including the end that the box did not show.
    Row expected = longRow();
    expected[3] = QStringLiteral("Oslo");
    const std::vector<Row> stored = readBook(book());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0] == expected);
    EXPECT_EQ(messages_.shown.size(), messages);
}

TEST_F(LongValueOnForm, TheSearchComparesTheWholeValueNotTheShownStart)
{
    open({longRow(), row("Bob")});
    // Search starts disabled and is normally enabled when the criterion list gets the focus.
    // Enabling it here leaves the focus out of the test.
    form_->cmdSearch->setEnabled(true);
    form_->Combo1->setCurrentIndex(2);
    ASSERT_EQ(form_->Combo1->currentText(), QStringLiteral("Address"));
    // The keyword must equal the whole value, apart from letter case. The shown start is contained
    // in the stored value, yet it counts as no match, so neither a prefix nor the box's text is
    // being compared.
    const struct {
        const char *name;
        QString keyword;
        const char *matches;
    } cases[] = {
        {"the whole value, in other letter case", kLong.toUpper(), "There are 1 Results.  Do you want to see them?"},
        {"the shown start", kLong.left(kShownTextLimit), "There are 0 Results.  Do you want to see them?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form_->txtSearch->setText(c.keyword);
        // A search can show more than one message. Remembering the size beforehand gives the index
        // of the first message of this search, which is the count.
        const qsizetype before = messages_.shown.size();
        click(form_->cmdSearch);
        ASSERT_GT(messages_.shown.size(), before);
        EXPECT_EQ(messages_.shown[before].prompt, QString::fromUtf8(c.matches));
    }
}

} // namespace
