#pragma once

#include "platform/routes.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <concepts>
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
    int cornerRadius = 20;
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

// A dialog request with fields of its own: its kind, and the args its view reads.
// Each request type writes its field names once, in toArgs().
template <typename Request>
concept TypedDialogRequest = requires(const Request &request) {
    { Request::kind } -> std::convertible_to<Ui::DialogKind>;
    { request.toArgs() } -> std::same_as<QVariantMap>;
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

    // A typed request: its kind and its fields.
    template <TypedDialogRequest Request>
    QCoro::Task<QVariant> show(Request request)
    {
        const Ui::DialogKind kind = Request::kind;
        QVariantMap args = request.toArgs();
        co_return co_await open(kind, std::move(args));
    }
    // A dialog drawn from a form object (texts, error lines, submit()); the caller
    // keeps `form` alive until the answer comes.
    QCoro::Task<QVariant> showForm(Ui::DialogKind kind, QObject *form)
    {
        QVariantMap args{{QStringLiteral("form"), QVariant::fromValue(form)}};
        co_return co_await open(kind, std::move(args));
    }
};
