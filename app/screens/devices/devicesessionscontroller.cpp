/*
 * Keeps one list of sessions and derives the cards, counts, texts and button rights from it on
 * each read, with stateChanged as the one notification for all of them. An action on one session
 * looks it up by id and hands a copy to a coroutine, which asks in a dialog, sends the request,
 * reports in a message and, on success, reloads the list instead of editing it. The page can be
 * closed during a wait, so each flow holds a QPointer to the controller and tests it before
 * touching a member again.
 */
#include "screens/devices/devicesessionscontroller.h"

#include "account/deviceclient.h"
#include "platform/dialoghost.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "screens/devices/accountpasswordform.h"
#include "screens/devices/devicesessioncards.h"

#include <QPointer>

namespace {

constexpr int messageDurationMs = 4000;

// Every message of this page passes through here and so stays for the same 4000 ms.
Message floating(Message message)
{
    message.durationMs = messageDurationMs;
    return message;
}

} // namespace

DeviceSessionsController::DeviceSessionsController(const UiContext &ctx, DeviceClient &devices, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_devices(devices)
{
    reload();
}

// ---- Derived values ----

QVariantList DeviceSessionsController::sessions() const
{
    return DeviceSessionCards::build(m_sessions, canChangePrimaryDevice(), m_primaryChangeId);
}

// The pointer leads into m_sessions and dangles once a load replaces the list, so use it at once
// and don't hold it across a co_await.
const DeviceSessionInfo *DeviceSessionsController::currentSession() const
{
    for (const DeviceSessionInfo &s : m_sessions) {
        if (s.isCurrent)
            return &s;
    }
    return nullptr;
}

const DeviceSessionInfo *DeviceSessionsController::primarySession() const
{
    for (const DeviceSessionInfo &s : m_sessions) {
        if (s.isPrimary)
            return &s;
    }
    return nullptr;
}

// Gives a copy, unlike the two lookups above, because the flows still need the record after a
// reload may have replaced the list.
std::optional<DeviceSessionInfo> DeviceSessionsController::sessionById(const QString &sessionId) const
{
    for (const DeviceSessionInfo &s : m_sessions) {
        if (s.id == sessionId)
            return s;
    }
    return std::nullopt;
}

QString DeviceSessionsController::summaryText()
{
    return QStringLiteral("Review where your account is currently active and remove any device you do not trust.");
}

QString DeviceSessionsController::sharedAddressText()
{
    return QStringLiteral("Devices on the same Wi-Fi can share one public IP, so Corvantix uses the device name "
                          "and device reference instead.");
}

QString DeviceSessionsController::noPrimaryText()
{
    return QStringLiteral("Choose one primary device below. It will stay signed in when you use Sign Out All "
                          "Other Devices.");
}

QString DeviceSessionsController::primaryDeviceLabel() const
{
    const DeviceSessionInfo *primary = primarySession();
    return primary ? primary->deviceLabel : QString();
}

// False as well while the list is empty or holds no current session, so the change stays locked
// until a load has shown this device to be the primary one.
bool DeviceSessionsController::canChangePrimaryDevice() const
{
    const DeviceSessionInfo *current = currentSession();
    return current && current->isPrimary;
}

QString DeviceSessionsController::primaryPolicyText() const
{
    if (canChangePrimaryDevice())
        return QStringLiteral("Only this current primary device can move primary protection to another device.");
    return QStringLiteral("Primary-device changes are locked on this device. Open Corvantix on the current "
                          "primary device to change it.");
}

// With three sessions the count is 2 when the current device is also the primary one, and 1 when
// another device is.
int DeviceSessionsController::removableCount() const
{
    int count = 0;
    for (const DeviceSessionInfo &s : m_sessions) {
        if (!s.isCurrent && !s.isPrimary)
            ++count;
    }
    return count;
}

QString DeviceSessionsController::signOutAllText() const
{
    return removableCount() > 0 ? QStringLiteral("Sign Out All Other Devices")
                                : QStringLiteral("No Other Devices Active");
}

QString DeviceSessionsController::emptyText() const
{
    return m_errorText.value_or(QStringLiteral("No active devices found."));
}

QString DeviceSessionsController::errorOr(const QString &fallback) const
{
    // An error that is set but empty counts as none, so a message never comes up blank.
    const std::optional<QString> &error = m_devices.lastError();
    return error && !error->isEmpty() ? *error : fallback;
}

// ---- Actions ----

void DeviceSessionsController::reload()
{
    // The task runs at once up to its first real wait, so the loading state is already announced
    // when reload() returns. The context object guards the empty callback, not the coroutine: that
    // one goes on after the controller is gone.
    QCoro::connect(_loadSessions(), this, [] {});
}

void DeviceSessionsController::revokeSession(const QString &sessionId)
{
    // An id no longer in the list, such as one from a card drawn before a reload, is ignored.
    if (std::optional<DeviceSessionInfo> session = sessionById(sessionId))
        QCoro::connect(_revokeSession(std::move(*session)), this, [] {});
}

void DeviceSessionsController::revokeAllOthers()
{
    QCoro::connect(_revokeAllOthers(), this, [] {});
}

void DeviceSessionsController::makePrimary(const QString &sessionId)
{
    if (std::optional<DeviceSessionInfo> session = sessionById(sessionId))
        QCoro::connect(_setPrimaryDevice(std::move(*session)), this, [] {});
}

void DeviceSessionsController::close()
{
    m_ctx.navigator.pop();
}

// ---- Flows ----

QCoro::Task<> DeviceSessionsController::_loadSessions()
{
    QPointer<DeviceSessionsController> self(this);
    // Each load takes its own number. If load 1 is still waiting when load 2 starts, the answer to
    // 1 finds m_loadGeneration at 2 and leaves list, error and m_loading to load 2.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    m_errorText.reset();
    Q_EMIT stateChanged();

    QList<DeviceSessionInfo> sessions = co_await m_devices.getActiveDeviceSessions();
    // The pointer is tested first, since m_loadGeneration is itself a member and can't be read
    // once the page is gone.
    if (!self || generation != m_loadGeneration)
        co_return;   // the page was closed, or a newer load answers instead
    m_sessions = std::move(sessions);
    // The client's error is taken over when no sessions came back; with sessions to show, the text
    // stays reset.
    if (m_sessions.isEmpty())
        m_errorText = m_devices.lastError();
    m_loading = false;
    Q_EMIT stateChanged();
}

QCoro::Task<> DeviceSessionsController::_revokeSession(DeviceSessionInfo session)
{
    // The session is a by-value parameter, so the coroutine frame owns it through the dialog and
    // the request; a reference into m_sessions could dangle by then.
    QPointer<DeviceSessionsController> self(this);
    ConfirmRequest question;
    question.title = QStringLiteral("Sign Out Device");
    question.text = QStringLiteral("Sign out ") + session.deviceLabel + QStringLiteral(" from your Corvantix account?");
    question.confirmLabel = QStringLiteral("Sign Out");
    question.confirmTone = QStringLiteral("danger");
    const bool confirmed = co_await m_ctx.dialogs.confirm(std::move(question));
    if (!self || !confirmed)
        co_return;

    const bool revoked = co_await m_devices.revokeDeviceSession(session.id);
    if (!self)
        co_return;
    if (!revoked) {
        m_ctx.messenger.show(floating(Message::error(errorOr(QStringLiteral("Could not sign out this device.")))));
        co_return;
    }
    m_ctx.messenger.show(floating(Message::success(session.deviceLabel + QStringLiteral(" was signed out."))));
    // Waiting here makes the flow end together with the reload. Nothing of the controller is used
    // afterwards, so no further test of self is needed.
    co_await _loadSessions();
}

QCoro::Task<> DeviceSessionsController::_revokeAllOthers()
{
    QPointer<DeviceSessionsController> self(this);
    if (m_signingOutOthers)
        co_return;
    // The same count drives the button text, so the button and this check agree on what can be
    // removed.
    if (removableCount() == 0) {
        m_ctx.messenger.show(floating(Message::neutral(QStringLiteral("There are no removable other devices right now."))));
        co_return;
    }
    ConfirmRequest question;
    question.title = QStringLiteral("Sign Out Other Devices");
    question.text = QStringLiteral("This will sign out other devices but keep your current device and the primary "
                                   "device active.");
    question.confirmLabel = QStringLiteral("Sign Out Others");
    question.confirmTone = QStringLiteral("danger");
    const bool confirmed = co_await m_ctx.dialogs.confirm(std::move(question));
    // The flag is tested again because it is raised only after the answer: a second call can pass
    // the first test while this dialog is open, and one of the two must stop here.
    if (!self || !confirmed || m_signingOutOthers)
        co_return;

    // From here to the reset, the one early exit is the one where the controller no longer exists,
    // so the flag can't stay raised on a living page.
    m_signingOutOthers = true;
    Q_EMIT stateChanged();
    const std::optional<int> count = co_await m_devices.revokeOtherDeviceSessions();
    if (!self)
        co_return;
    m_signingOutOthers = false;
    Q_EMIT stateChanged();
    // No value means the request failed, while 0 is a success and reads "Signed out 0 other
    // devices.". A count of 1 drops the plural "s".
    if (!count) {
        m_ctx.messenger.show(
            floating(Message::error(errorOr(QStringLiteral("Could not sign out the other devices.")))));
        co_return;
    }
    m_ctx.messenger.show(floating(Message::success(QStringLiteral("Signed out %1 other device%2.")
                                                       .arg(*count)
                                                       .arg(*count == 1 ? QString() : QStringLiteral("s")))));
    co_await _loadSessions();
}

QCoro::Task<std::optional<QString>> DeviceSessionsController::_askForAccountPassword(QString deviceLabel)
{
    QPointer<DeviceSessionsController> self(this);
    // The view reads the form until it has closed; a page closed meanwhile takes it along.
    auto *form = new AccountPasswordForm(std::move(deviceLabel), this);
    const Ui::DialogKind kind = Ui::DialogKind::AccountPassword;
    QObject *formObject = form;
    const QVariant answer = co_await m_ctx.dialogs.showForm(kind, formObject);
    if (!self)
        co_return std::nullopt;
    // deleteLater() keeps the form until control is back in the event loop. On the exit above it
    // has already been destroyed with its parent.
    form->deleteLater();
    // An answer of another type, such as an invalid QVariant, counts as cancelled, and so does an
    // empty string. The caller can therefore take a present value as a non-empty password.
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    QString password = answer.toString();
    if (password.isEmpty())
        co_return std::nullopt;
    co_return password;
}

QCoro::Task<> DeviceSessionsController::_setPrimaryDevice(DeviceSessionInfo session)
{
    QPointer<DeviceSessionsController> self(this);
    // A repeat for the session already being changed is dropped before it asks for a password.
    if (m_primaryChangeId == session.id)
        co_return;
    const std::optional<QString> password = co_await _askForAccountPassword(session.deviceLabel);
    if (!self || !password)
        co_return;

    // Set after the dialog, so the card shows a running change during the request and not while
    // the password is being typed.
    m_primaryChangeId = session.id;
    Q_EMIT stateChanged();
    const bool changed = co_await m_devices.setPrimaryDeviceSession(session.id, *password);
    if (!self)
        co_return;
    // A change for another session may have started during the request and put its own id here;
    // clearing that would take the mark off the wrong card.
    if (m_primaryChangeId == session.id) {
        m_primaryChangeId.clear();
        Q_EMIT stateChanged();
    }
    if (!changed) {
        m_ctx.messenger.show(floating(Message::error(errorOr(QStringLiteral("Could not set the primary device.")))));
        co_return;
    }
    m_ctx.messenger.show(
        floating(Message::success(session.deviceLabel + QStringLiteral(" is now your primary device."))));
    co_await _loadSessions();
}
