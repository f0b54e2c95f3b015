#pragma once

#include "scan/migrationcollector.h"
#include "scan/scanimage.h"

#include <QList>
#include <QString>

// What the add page does with what was read from one image, the clipboard or the screen.
struct QrOutcome
{
    enum class Action {
        Nothing,   // only `message` to show
        Fill,      // one account: into the form
        Import,    // several accounts, or a whole transfer export: stored at once
    };
    Action action = Action::Nothing;
    QList<OtpAuthLink> accounts;   // one for Fill, all for Import
    QString message;               // shown on the page; for Import, beside the import's own
    bool messageIsError = false;
};

// Sorts what the QR codes held into one action for the add page, keeping the
// codes of a transfer export spread over several images until all are read.
class QrIntake final
{
public:
    // `noCodeText` is said when nothing at all was found.
    [[nodiscard]] QrOutcome take(const ScanResult &scan, const QString &noCodeText);

private:
    MigrationCollector m_export;
};
