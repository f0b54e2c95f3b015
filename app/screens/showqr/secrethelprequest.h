#pragma once

#include "platform/routes.h"

#include <QVariantMap>

// "About Secret Key": fixed texts, so the dialog reads no args; answers nothing.
struct SecretHelpRequest
{
    static constexpr Ui::DialogKind kind = Ui::DialogKind::SecretHelp;

    [[nodiscard]] QVariantMap toArgs() const { return {}; }
};
