// The status panel as drawn and as a screen reader reads it: lines from the top left, never
// wrapped, cut at the right edge; clear starts again at the top; the lines are its accessible
// text, kept up to date with every clear and print.
#include "app/status_panel.h"

#include <QAccessible>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Rows of the panel's inside that hold anything but the background, per line band.
class Drawn {
public:
    explicit Drawn(StatusPanel &panel)
        : image_(panel.grab().toImage())
        , area_(panel.contentsRect())
        , lineHeight_(panel.fontMetrics().height())
        , background_(image_.pixel(area_.bottomRight()))
    {
    }

    // True when band `line` (0 for the first line) has ink in columns [from, to] of the inside.
    bool inked(int line, int from, int to) const
    {
        const int top = area_.top() + line * lineHeight_;
        for (int y = top; y < top + lineHeight_ && y <= area_.bottom(); ++y) {
            for (int x = area_.left() + from; x <= area_.left() + to && x <= area_.right(); ++x) {
                if (image_.pixel(x, y) != background_)
                    return true;
            }
        }
        return false;
    }
    bool lineInked(int line) const { return inked(line, 0, area_.width() - 1); }
    int width() const { return area_.width(); }
    const QImage &image() const { return image_; }

private:
    QImage image_;
    QRect area_;
    int lineHeight_;
    QRgb background_;
};

class StatusPanelTest : public ::testing::Test {
protected:
    StatusPanelTest() { panel.resize(2535 / 15, 2295 / 15); }
    StatusPanel panel;
};

TEST_F(StatusPanelTest, ALineWiderThanThePanelIsCutAtItsRightEdgeAndNeverWrapped)
{
    QString words;
    while (words.size() < 200)
        words += QStringLiteral("ab cd "); // short words: a word wrap would break between them
    const struct {
        const char *name;
        QString line;
        int edge; // the columns at the right edge that must hold ink
    } cases[] = {
        {"one long word of full blocks", QString(200, QChar(0x2588)), 2}, // ink in every column they cover
        {"short words with spaces", words, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        panel.clear();
        panel.printLine(c.line);
        panel.printLine(QStringLiteral("x"));
        const Drawn drawn(panel);
        EXPECT_TRUE(drawn.inked(0, drawn.width() - c.edge, drawn.width() - 1)); // runs to the edge, not elided
        EXPECT_TRUE(drawn.lineInked(1));
        EXPECT_FALSE(drawn.inked(1, 10, drawn.width() - 1)); // the second line holds only its "x"
        EXPECT_FALSE(drawn.lineInked(2));
    }
}

TEST_F(StatusPanelTest, ALineOfUnevenWordsDrawsAsInAWiderPanelCutAtTheEdge)
{
    // Words of uneven length, so that some word runs across the right edge wherever it lies.
    const QString line = QStringLiteral("Number of Matches in the City of Saint-Jean-sur-Richelieu, Québec: "
                                        "a very long line, with extraordinarily uneven words in it");
    StatusPanel wide;
    wide.resize(panel.width() * 4, panel.height());
    for (StatusPanel *shown : {&panel, &wide}) {
        shown->printLine(line);
        shown->printLine(QStringLiteral("x"));
    }
    const QRect inside = panel.contentsRect();
    ASSERT_EQ(wide.contentsRect().topLeft(), inside.topLeft());
    const QImage narrowImage = panel.grab().toImage().copy(inside);
    const QImage wideImage = wide.grab().toImage().copy(inside);
    EXPECT_EQ(narrowImage, wideImage);
    ASSERT_GT(QFontMetrics(panel.font()).horizontalAdvance(line), inside.width() * 2); // it does run past
}

TEST_F(StatusPanelTest, ClearErasesEveryLineAndPrintsAgainFromTheTop)
{
    StatusPanel fresh;
    fresh.resize(panel.size());
    fresh.printLine(QStringLiteral("Click the button to find"));

    for (const char *line : {"Click this button", "to add an account.", "Press it then", "enter the appropriate"})
        panel.printLine(QString::fromUtf8(line));
    panel.clear();
    EXPECT_FALSE(Drawn(panel).lineInked(0));
    panel.printLine(QStringLiteral("Click the button to find"));

    EXPECT_EQ(panel.lines(), QStringList{QStringLiteral("Click the button to find")});
    EXPECT_EQ(Drawn(panel).image(), Drawn(fresh).image());
    EXPECT_FALSE(Drawn(panel).lineInked(1));
}

TEST_F(StatusPanelTest, AScreenReaderReadsTheLinesAsTheyAreNow)
{
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Status"));

    panel.printLine(QStringLiteral("City Rome"));
    panel.printLine(QStringLiteral("Number of Matches:  2"));
    EXPECT_EQ(reader->text(QAccessible::Description), QStringLiteral("City Rome\nNumber of Matches:  2"));
    panel.clear();
    EXPECT_EQ(reader->text(QAccessible::Description), QString());
    panel.printLine(QStringLiteral("Click this button"));
    EXPECT_EQ(reader->text(QAccessible::Description), QStringLiteral("Click this button"));
}

} // namespace
