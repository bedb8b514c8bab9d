// Connects the editing buttons, the search and the help texts to their handlers. Every handler
// runs through run(), so a failing step ends it with a message and the program goes on.
#include "app/main_window.h"

#include "app/event_hook.h"

#include <QComboBox>
#include <QPushButton>

void MainWindow::connectCommands()
{
    auto clicked = [this](QPushButton *button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { run([this, handler] { (this->*handler)(); }); });
    };
    clicked(addButton, &MainWindow::onAddClicked);
    clicked(editButton, &MainWindow::onEditClicked);
    clicked(doneButton, &MainWindow::onDoneClicked);
    clicked(deleteButton, &MainWindow::onDeleteClicked);
    clicked(searchButton, &MainWindow::onSearchClicked);

    onEvent(criterionList, QEvent::FocusIn, [this] { run([this] { onCriterionListFocused(); }); });

    // Without tracking a button hears of the mouse only while a mouse button is pressed.
    auto mouseMove = [this](QPushButton *button, void (MainWindow::*handler)()) {
        button->setMouseTracking(true);
        onEvent(button, QEvent::MouseMove, [this, handler] { run([this, handler] { (this->*handler)(); }); });
    };
    mouseMove(editButton, &MainWindow::onEditHovered);
    mouseMove(searchButton, &MainWindow::onSearchHovered);
    mouseMove(addButton, &MainWindow::onAddHovered);
    mouseMove(deleteButton, &MainWindow::onDeleteHovered);
}
