// The message box the user sees: modal, the prompt and the buttons asked for, the first button
// the default, no icon. A missing or empty title shows the application's title, "Address Book".
#pragma once

#include "base/message_box.h"

class QWidget;

inline const QString kApplicationTitle = QStringLiteral("Address Book");

class QtMessageBox final : public MessageBox {
public:
    explicit QtMessageBox(QWidget *parent = nullptr)
        : parent_(parent)
    {
    }
    void setParent(QWidget *parent) { parent_ = parent; }

    Answer show(const QString &prompt, Buttons buttons, const std::optional<QString> &title) override;

private:
    QWidget *parent_;
};
