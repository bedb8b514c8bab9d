// The font dialog: lists of the system's font families, of the faces of the chosen family that
// the settings can keep (its upright face and its italic) and of common sizes, a size box that takes fractions such
// as 10.5, a sample, OK and Cancel. It is our own rather than QFontDialog, which keeps whole point sizes only.
#pragma once

#include "printing/print_faces.h"
#include "printing/print_font.h"

#include <QDialog>

#include <optional>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

class FontDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontDialog(const PrintFont &start, QWidget *parent = nullptr);

    // Shows a dialog modally from `start`: the confirmed choice, or nothing when cancelled.
    static std::optional<PrintFont> choose(const PrintFont &start, QWidget *owner);

    // The face, italic flag and size shown; nothing while no face or no usable size is chosen.
    std::optional<PrintFont> choice() const;

    // The size typed, or nothing when it is not a size a font can take.
    static std::optional<float> parseSize(const QString &text);

    QLineEdit *familyEdit;
    QListWidget *familyList;
    QListWidget *styleList;
    QLineEdit *sizeEdit;
    QListWidget *sizeList;
    QLabel *sizeProblem;
    QLabel *sample;
    QDialogButtonBox *buttons;

private:
    void fillFamilies();
    void selectFamily(const QString &family);
    void familyTyped(const QString &text);
    void familyChanged();
    void fillStyles(bool italic);
    void fillSizes();
    void sizeTyped(const QString &text);
    void sizePicked(QListWidgetItem *item);
    void choiceChanged();
    bool styleIsItalic(int row) const;

    bool updating_ = false;
    // The faces the style list offers, in its order.
    std::vector<PrintFace> faces_;
    QString keptName_;
    // The slant last chosen (or opened with): a family passed on the way that has no italic
    // does not take it away from the next one.
    bool wantedItalic_ = false;
};
