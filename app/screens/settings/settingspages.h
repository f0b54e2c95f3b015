#pragma once

#include <QObject>
#include <QString>

// Builds the controllers of the pages the settings screen opens, so it constructs
// no other screen's controller; the navigator takes each one.
class SettingsPages
{
public:
    virtual ~SettingsPages() = default;
    // `returnToCaller`: the page closes after sign-in instead of staying.
    [[nodiscard]] virtual QObject *login(bool returnToCaller) = 0;
    [[nodiscard]] virtual QObject *profile() = 0;
    [[nodiscard]] virtual QObject *deviceSessions() = 0;
    [[nodiscard]] virtual QObject *notifications() = 0;
    // `type`: "privacy" or "terms"; `title` heads the page.
    [[nodiscard]] virtual QObject *legalDocument(QString type, QString title) = 0;
};
