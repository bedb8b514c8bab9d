#include "app/qt_message_box.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

MessageBox::Answer QtMessageBox::show(const QString &prompt, Buttons buttons, const std::optional<QString> &title)
{
    // Over a window not yet shown (the main window while it loads) the box would sit in a
    // corner; it is centred on the screen then.
    QMessageBox box(parent_ && parent_->isVisible() ? parent_ : nullptr);
    box.setIcon(QMessageBox::NoIcon);
    // A window without a title would show the program's name instead: an empty title shows the
    // application's title too, so every box names the program one way.
    box.setWindowTitle(title && !title->isEmpty() ? *title : kApplicationTitle);
    box.setText(prompt);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if (buttons == Buttons::Ok) {
        box.setDefaultButton(box.addButton(QMessageBox::Ok));
        box.exec();
        return Answer::Ok;
    }
    QPushButton *yes = box.addButton(QMessageBox::Yes);
    box.addButton(QMessageBox::No);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes ? Answer::Yes : Answer::No;
}
