#include "printing/font_dialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>

#include <algorithm>

namespace {

// The sample shows at most this size: a 500-point glyph would not fit the dialog.
constexpr double kLargestSampleSize = 48.0;

QString sizeText(float size)
{
    return QString::number(static_cast<double>(size), 'g', 7);
}

QLabel *caption(const char *text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

FontDialog::FontDialog(const PrintFont &start, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Font"));
    setModal(true);
    // A fixed dialog frame: a close box, nothing to minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    familyEdit = new QLineEdit(this);
    familyEdit->setObjectName(QStringLiteral("familyEdit"));
    familyList = new QListWidget(this);
    familyList->setObjectName(QStringLiteral("familyList"));
    styleList = new QListWidget(this);
    styleList->setObjectName(QStringLiteral("styleList"));
    sizeEdit = new QLineEdit(this);
    sizeEdit->setObjectName(QStringLiteral("sizeEdit"));
    sizeList = new QListWidget(this);
    sizeList->setObjectName(QStringLiteral("sizeList"));
    sizeProblem = new QLabel(this);
    sizeProblem->setObjectName(QStringLiteral("sizeProblem"));
    sample = new QLabel(QStringLiteral("AaBbYyZz 0123"), this);
    sample->setObjectName(QStringLiteral("sample"));
    sample->setAlignment(Qt::AlignCenter);
    sample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    sample->setFixedHeight(90);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(caption("&Font:", familyEdit, this), 0, 0);
    grid->addWidget(caption("Font st&yle:", styleList, this), 0, 1);
    grid->addWidget(caption("&Size:", sizeEdit, this), 0, 2);
    grid->addWidget(familyEdit, 1, 0);
    grid->addWidget(familyList, 2, 0, 2, 1);
    grid->addWidget(styleList, 1, 1, 3, 1);
    grid->addWidget(sizeEdit, 1, 2);
    grid->addWidget(sizeList, 2, 2);
    grid->addWidget(sizeProblem, 3, 2);
    grid->addWidget(sample, 4, 0, 1, 3);
    grid->addWidget(buttons, 5, 0, 1, 3);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    resize(520, 380);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(familyEdit, &QLineEdit::textEdited, this, &FontDialog::familyTyped);
    connect(familyList, &QListWidget::currentItemChanged, this, [this] {
        if (updating_ || !familyList->currentItem())
            return;
        familyEdit->setText(familyList->currentItem()->text());
        familyChanged();
    });
    connect(styleList, &QListWidget::currentItemChanged, this, [this] {
        if (!updating_ && styleList->currentItem())
            wantedItalic_ = styleIsItalic(styleList->currentRow());
        choiceChanged();
    });
    connect(sizeEdit, &QLineEdit::textEdited, this, &FontDialog::sizeTyped);
    connect(sizeList, &QListWidget::currentItemChanged, this, &FontDialog::sizePicked);

    fillFamilies();
    // Open at the current settings: the face (if the system has it), the style that matches the
    // italic flag, and the size as it is kept, fraction included.
    keptName_ = start.name;
    wantedItalic_ = start.italic;
    updating_ = true;
    familyEdit->setText(start.name);
    selectFamily(start.name);
    sizeEdit->setText(sizeText(start.size));
    updating_ = false;
    fillStyles(start.italic);
    fillSizes();
    choiceChanged();
    familyEdit->setFocus();
    familyEdit->selectAll();
}

std::optional<PrintFont> FontDialog::choose(const PrintFont &start, QWidget *owner)
{
    FontDialog dialog(start, owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

namespace {

// Qt names a family that more than one foundry makes "Family [Foundry]", once for each; the
// faces of all foundries are found by the bare name, so the list shows that alone, once.
QString withoutFoundry(const QString &family)
{
    const qsizetype open = family.lastIndexOf(QLatin1String(" ["));
    return open > 0 && family.endsWith(u']') ? family.left(open) : family;
}

} // namespace

void FontDialog::fillFamilies()
{
    // Screen and printer fonts alike: on this platform they are the same set. A family the
    // printer would print in another family is left out: it could not be kept.
    QStringList listed;
    for (const QString &family : QFontDatabase::families()) {
        const QString name = withoutFoundry(family);
        if (!QFontDatabase::isPrivateFamily(family) && !listed.contains(name) && !printFacesOf(name).empty())
            listed.append(name);
    }
    familyList->addItems(listed);
}

void FontDialog::selectFamily(const QString &family)
{
    // A kept name that carries its foundry still selects its family.
    const QList<QListWidgetItem *> found = familyList->findItems(withoutFoundry(family), Qt::MatchFixedString);
    const bool wasUpdating = updating_;
    updating_ = true;
    if (found.isEmpty()) {
        familyList->setCurrentItem(nullptr);
        familyList->clearSelection();
    } else {
        familyList->setCurrentItem(found.first());
        familyList->scrollToItem(found.first());
    }
    updating_ = wasUpdating;
}

void FontDialog::familyTyped(const QString &text)
{
    // Typing selects the first face that begins with the text, as a list box's search does, but
    // the face named is only the one typed in full. Text that no face begins with (the kept face
    // of another machine) selects none, so no other face's styles stand for it.
    const QList<QListWidgetItem *> starting = familyList->findItems(text, Qt::MatchStartsWith);
    updating_ = true;
    if (!starting.isEmpty()) {
        familyList->setCurrentItem(starting.first());
        familyList->scrollToItem(starting.first());
    } else {
        familyList->setCurrentItem(nullptr);
        familyList->clearSelection();
    }
    updating_ = false;
    familyChanged();
}

void FontDialog::familyChanged()
{
    fillStyles(wantedItalic_);
    fillSizes();
    choiceChanged();
}

void FontDialog::fillStyles(bool italic)
{
    // Only the faces the settings can name again: the family's upright face and its italic. A
    // kept family this system lacks offers both slants by name, so the slant can still change.
    const QString family = familyList->currentItem() ? familyList->currentItem()->text() : QString();
    faces_ = family.isEmpty() ? std::vector<PrintFace>{} : printFacesOf(family);
    if (faces_.empty())
        faces_ = {{QStringLiteral("Regular"), false}, {QStringLiteral("Italic"), true}};
    updating_ = true;
    styleList->clear();
    for (const PrintFace &face : faces_)
        styleList->addItem(face.style);
    // The wanted slant where the family has it, else its upright face.
    const bool hasItalic = faces_.size() > 1;
    styleList->setCurrentRow(italic && hasItalic ? 1 : 0);
    updating_ = false;
}

bool FontDialog::styleIsItalic(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < faces_.size() && faces_[static_cast<std::size_t>(row)].italic;
}

void FontDialog::fillSizes()
{
    const QString family = familyList->currentItem() ? familyList->currentItem()->text() : QString();
    const QString style = styleList->currentItem() ? styleList->currentItem()->text() : QString();
    QList<int> sizes = family.isEmpty() ? QList<int>() : QFontDatabase::pointSizes(family, style);
    if (sizes.isEmpty())
        sizes = QFontDatabase::standardSizes();
    updating_ = true;
    sizeList->clear();
    for (int size : sizes)
        sizeList->addItem(QString::number(size));
    const QList<QListWidgetItem *> found = sizeList->findItems(sizeEdit->text().trimmed(), Qt::MatchExactly);
    sizeList->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    updating_ = false;
}

void FontDialog::sizeTyped(const QString &text)
{
    const QList<QListWidgetItem *> found = sizeList->findItems(text.trimmed(), Qt::MatchExactly);
    updating_ = true;
    sizeList->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    if (found.isEmpty())
        sizeList->clearSelection();
    updating_ = false;
    choiceChanged();
}

void FontDialog::sizePicked(QListWidgetItem *item)
{
    if (updating_ || !item)
        return;
    sizeEdit->setText(item->text());
    choiceChanged();
}

std::optional<float> FontDialog::parseSize(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The user's own decimal separator, or a full stop; never a group separator, which would read
    // "10,5" as 105 in English.
    QLocale own;
    own.setNumberOptions(QLocale::RejectGroupSeparator);
    float size = own.toFloat(trimmed, &ok);
    if (!ok) {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        size = c.toFloat(trimmed, &ok);
    }
    if (!ok || !isUsableFontSize(size))
        return std::nullopt;
    // Kept as the settings file keeps it, so a restart brings back exactly this size.
    return roundedToSevenDigits(size);
}

std::optional<PrintFont> FontDialog::choice() const
{
    const QString typed = familyEdit->text().trimmed();
    const QList<QListWidgetItem *> found = familyList->findItems(typed, Qt::MatchFixedString);
    const std::optional<float> size = parseSize(sizeEdit->text());
    // The kept face may not be installed here (a settings file from another machine): it stays
    // a choice as it stands, so the size and the slant can still be changed.
    const bool keptFace = !keptName_.isEmpty() && familyEdit->text() == keptName_;
    if ((found.isEmpty() && !keptFace) || !size)
        return std::nullopt;
    const QString name = found.isEmpty() ? keptName_ : found.first()->text();
    return PrintFont{name, styleIsItalic(styleList->currentRow()), *size};
}

void FontDialog::choiceChanged()
{
    if (updating_)
        return;
    const std::optional<PrintFont> chosen = choice();
    const std::optional<float> size = parseSize(sizeEdit->text());
    sizeProblem->setText(
        size ? QString()
             : QStringLiteral("Sizes from %1 to %2").arg(sizeText(kSmallestFontSize), sizeText(kLargestFontSize)));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(chosen.has_value());
    if (!chosen) {
        sample->setFont(font());
        return;
    }
    QFont shown(chosen->name);
    shown.setItalic(chosen->italic);
    shown.setPointSizeF(std::min(static_cast<double>(chosen->size), kLargestSampleSize));
    sample->setFont(shown);
}
