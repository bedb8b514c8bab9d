// The window's messages, which go quiet while the program ends without anybody having asked
// (a signal, a log-out): nobody may be there to answer, so a prompt goes to stderr and gets
// the answer that changes nothing (No, or OK for a notice).
#pragma once

#include "base/message_box.h"

class EndingMessages final : public MessageBox {
public:
    explicit EndingMessages(MessageBox &shown)
        : shown_(shown)
    {
    }

    void setUnattended(bool unattended) { unattended_ = unattended; }
    bool unattended() const { return unattended_; }

    Answer show(const QString &prompt, Buttons buttons, const std::optional<QString> &title = std::nullopt) override;

private:
    MessageBox &shown_;
    bool unattended_ = false;
};

// Writes "addressbook: <text>" as one line on stderr.
void sayOnStderr(const QString &text);
