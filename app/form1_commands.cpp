// Connects the editing buttons, the search and the help texts to their handlers. Every handler
// runs through run(), so a failing step ends it with a message and the program goes on.
#include "app/form1.h"

#include "app/event_hook.h"

#include <QComboBox>
#include <QPushButton>

void Form1::connectCommands()
{
    auto clicked = [this](QPushButton *button, void (Form1::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { run([this, handler] { (this->*handler)(); }); });
    };
    clicked(Command2, &Form1::Command2_Click);
    clicked(cmdEdit, &Form1::cmdEdit_Click);
    clicked(Command4, &Form1::Command4_Click);
    clicked(Command3, &Form1::Command3_Click);
    clicked(cmdSearch, &Form1::cmdSearch_Click);

    onEvent(Combo1, QEvent::FocusIn, [this] { run([this] { Combo1_GotFocus(); }); });

    // Without tracking a button hears of the mouse only while a mouse button is pressed.
    auto mouseMove = [this](QPushButton *button, void (Form1::*handler)()) {
        button->setMouseTracking(true);
        onEvent(button, QEvent::MouseMove, [this, handler] { run([this, handler] { (this->*handler)(); }); });
    };
    mouseMove(cmdEdit, &Form1::cmdEdit_MouseMove);
    mouseMove(cmdSearch, &Form1::cmdSearch_MouseMove);
    mouseMove(Command2, &Form1::Command2_MouseMove);
    mouseMove(Command3, &Form1::Command3_MouseMove);
}
