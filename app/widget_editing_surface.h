// The editing surface of the main window: its five entry boxes and Done, enabled together.
#pragma once

#include "app/editing_commands.h"
#include "records/entry_fields.h"

#include <QWidget>

#include <array>

class WidgetEditingSurface final : public EditingSurface {
public:
    WidgetEditingSurface(const std::array<QWidget *, kFieldCount> &boxes, QWidget *done)
        : boxes_(boxes)
        , done_(done)
    {
    }

    void setEditable(bool editable) override
    {
        for (QWidget *box : boxes_)
            box->setEnabled(editable);
        done_->setEnabled(editable);
    }

private:
    std::array<QWidget *, kFieldCount> boxes_;
    QWidget *done_;
};
