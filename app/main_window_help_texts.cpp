// The MouseMove handlers of the four buttons that explain themselves in the status panel.
#include "app/main_window.h"

#include "app/help_texts.h"

void MainWindow::onEditHovered()
{
    showHelpText(*statusPanel, HelpButton::Edit);
}

void MainWindow::onSearchHovered()
{
    showHelpText(*statusPanel, HelpButton::Search);
}

void MainWindow::onAddHovered()
{
    showHelpText(*statusPanel, HelpButton::Add);
}

void MainWindow::onDeleteHovered()
{
    showHelpText(*statusPanel, HelpButton::Delete);
}
