#pragma once

#include "platform/messenger.h"

#include <QString>

// The page's short notes (copied, PIN required) stay two seconds.
inline void showQrNotice(Messenger &messenger, const QString &text)
{
    Message message = Message::neutral(text);
    message.durationMs = 2000;
    messenger.show(std::move(message));
}
