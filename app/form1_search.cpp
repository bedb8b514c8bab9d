// The search frame's handlers: the criterion list enables Search, and Search runs one search.
#include "app/form1.h"

#include "records/record_search.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void Form1::Combo1_GotFocus()
{
    cmdSearch->setEnabled(true);
}

void Form1::cmdSearch_Click()
{
    SearchRequest request;
    request.criterion = Combo1->currentText();
    request.keyword = txtSearch->text();
    for (std::size_t i = 0; i < kFieldCount; ++i)
        request.captions[i] = Label1[i]->text();
    // Read through the binding, so the offer names the entry at the cursor, not a stale one.
    request.shownText = [this](std::size_t i) { return binding_->text(i); };
    searchRecords(datAddressBook->recordsetForCommand(), messages_, *Picture1, request);
}
