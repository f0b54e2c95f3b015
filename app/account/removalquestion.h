#pragma once

#include "account/removalguard.h"

class DialogHost;

// Asks the user, in a dialog, whether a sync may remove many accounts at once. One
// question at a time: a sync that comes while one is open leaves its removal for
// later.
class RemovalQuestion final : public RemovalGuard
{
public:
    explicit RemovalQuestion(DialogHost &dialogs);

    QCoro::Task<RemovalAnswer> askRemoval(TombstoneRemoval removal) override;

    // "Remove 6 accounts?", and the text that says what each answer does.
    [[nodiscard]] static QString titleFor(const TombstoneRemoval &removal);
    [[nodiscard]] static QString textFor(const TombstoneRemoval &removal);

private:
    DialogHost &m_dialogs;
    bool m_asking = false;
};
