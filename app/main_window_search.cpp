// The search frame's handlers: the criterion list enables Search, and Search runs one search.
#include "app/main_window.h"

#include "app/record_search.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void MainWindow::onCriterionListFocused()
{
    searchButton->setEnabled(true);
}

void MainWindow::onSearchClicked()
{
    SearchRequest request;
    request.criterion = criterionList->currentText();
    request.keyword = keywordBox->text();
    for (std::size_t i = 0; i < kFieldCount; ++i)
        request.captions[i] = entryCaptions[i]->text();
    // Read through the binding, so the offer names the entry at the cursor, not a stale one.
    request.shownText = [this](std::size_t i) { return binding_->text(i); };
    searchRecords(navigator->recordsetForCommand(), messages_, *statusPanel, request);
}
