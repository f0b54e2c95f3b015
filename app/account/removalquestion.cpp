/*
 * Puts a bulk removal to the user as a confirm dialog and turns the reply into a RemovalAnswer.
 * The request struct carries the counts to the dialog host and words them through the static text
 * builders. A member flag held across the wait keeps a second question from opening.
 */
#include "account/removalquestion.h"

#include "platform/dialoghost.h"

namespace {

// The confirm dialog's own answers: true, false, or nothing when dismissed.
struct RemovalRequest
{
    static constexpr Ui::DialogKind kind = Ui::DialogKind::Confirm;
    TombstoneRemoval removal;

    [[nodiscard]] QVariantMap toArgs() const
    {
        return {{QStringLiteral("title"), RemovalQuestion::titleFor(removal)},
                {QStringLiteral("text"), RemovalQuestion::textFor(removal)},
                {QStringLiteral("cancelLabel"), QStringLiteral("Keep them")},
                {QStringLiteral("confirmLabel"), QStringLiteral("Remove")},
                {QStringLiteral("confirmTone"), QStringLiteral("danger")},
                {QStringLiteral("dismissible"), true},
                {QStringLiteral("cornerRadius"), 20}};
    }
};

} // namespace

RemovalQuestion::RemovalQuestion(DialogHost &dialogs) : m_dialogs(dialogs)
{
}

QString RemovalQuestion::titleFor(const TombstoneRemoval &removal)
{
    // A count of 1 can need consent too: in a vault of 3, 1 * 4 > 3.
    return removal.count == 1 ? QStringLiteral("Remove 1 account?")
                              : QStringLiteral("Remove %1 accounts?").arg(removal.count);
}

QString RemovalQuestion::textFor(const TombstoneRemoval &removal)
{
    const QString what = removal.count == 1
        ? QStringLiteral("1 of the %1 accounts on this device was").arg(removal.vaultSize)
        : QStringLiteral("%1 of the %2 accounts on this device were").arg(removal.count).arg(removal.vaultSize);
    return what
        + QStringLiteral(" deleted from your cloud vault. Remove them here too, or keep them on this device only?");
}

QCoro::Task<RemovalAnswer> RemovalQuestion::askRemoval(TombstoneRemoval removal)
{
    if (m_asking)
        co_return RemovalAnswer::NotNow;
    // Set before the wait, so a call arriving while the dialog is open gets NotNow.
    m_asking = true;
    const QVariant answer = co_await m_dialogs.show(RemovalRequest{removal});
    m_asking = false;
    // The type is checked first because toBool() on an empty QVariant gives false, which would
    // turn a dismissal into Keep.
    if (answer.typeId() != QMetaType::Bool)
        co_return RemovalAnswer::NotNow;   // dismissed, locked or closed: asked again next time
    co_return answer.toBool() ? RemovalAnswer::Remove : RemovalAnswer::Keep;
}
