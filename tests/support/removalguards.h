#pragma once

#include "account/removalguard.h"

#include <QList>

// Answers every question about a large removal the same way and records each one.
class ScriptedRemovalGuard final : public RemovalGuard
{
public:
    explicit ScriptedRemovalGuard(RemovalAnswer answer = RemovalAnswer::Remove) : answer(answer) {}

    QCoro::Task<RemovalAnswer> askRemoval(TombstoneRemoval removal) override
    {
        asked.append(removal);
        co_return answer;
    }

    RemovalAnswer answer;
    QList<TombstoneRemoval> asked;
};
