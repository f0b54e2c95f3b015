#pragma once

#include "platform/routes.h"

#include <QString>
#include <QVariantMap>

// "Update Ready", the last question before the app closes for the installer, from
// the settings screen and from the required-update screen alike: a check icon, the
// installer's message, not dismissible; "OK" answers true, "Later" false.
struct UpdateReadyRequest
{
    static constexpr Ui::DialogKind kind = Ui::DialogKind::UpdateReady;
    QString title = QStringLiteral("Update Ready");
    QString message;
    QString laterLabel = QStringLiteral("Later");
    QString okLabel = QStringLiteral("OK");

    [[nodiscard]] QVariantMap toArgs() const
    {
        return {{QStringLiteral("title"), title},
                {QStringLiteral("message"), message},
                {QStringLiteral("laterLabel"), laterLabel},
                {QStringLiteral("okLabel"), okLabel}};
    }
};
