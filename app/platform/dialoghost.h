#pragma once

#include "platform/routes.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <optional>

// A yes/no question.
struct ConfirmRequest
{
    QString title;
    QString text;
    QString cancelLabel = QStringLiteral("Cancel");
    QString confirmLabel = QStringLiteral("OK");
    QString confirmTone = QStringLiteral("primary");   // "primary", "warning" (orange), "danger" (red)
    bool dismissible = true;                            // a tap outside or Escape answers "no"
};

// A one-line text question.
struct TextRequest
{
    QString title;
    QString label;
    QString hint;
    QString initialText;
    QString cancelLabel = QStringLiteral("Cancel");
    QString confirmLabel = QStringLiteral("Save");
    bool capitalizeWords = false;
};

// Shows dialogs for controllers and hands back the answer. Every pending dialog is
// settled as dismissed when the host is told to clear (lock, close), so no flow
// hangs.
class DialogHost
{
public:
    virtual ~DialogHost() = default;
    // False when dismissed.
    virtual QCoro::Task<bool> confirm(ConfirmRequest request) = 0;
    // Absent when cancelled or dismissed.
    virtual QCoro::Task<std::optional<QString>> askText(TextRequest request) = 0;
    // The dialog `kind` with `args`; an invalid QVariant when dismissed or when the
    // views cannot open that kind.
    virtual QCoro::Task<QVariant> open(Ui::DialogKind kind, QVariantMap args) = 0;
};
