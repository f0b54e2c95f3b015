/*
 * Turns the vault's protection state into texts and action maps for the settings rows, and runs
 * the action the user picks. The state is asked of the key service on each read, but the keyring's
 * answer is cached by refreshFlow(), so the rows that need a keyring stay out until that flow has
 * finished once. A row's "action" name comes back through run() to runFlow(), which looks it up,
 * holds the busy flag during the change and signals when the rows must be read again.
 */
#include "screens/settings/settingssecurity.h"

#include "screens/encryption/vaultencryptionflows.h"
#include "vaultkey/vaultkeyservice.h"

#include <QPointer>
#include <QVariantMap>
#include <optional>

namespace {

using Action = VaultChangeForm::Action;
using Protection = VaultKeyService::Protection;

struct Row
{
    const char *name;
    Action action;
};

// The names must match those passed to entry() in actions(): a row whose name is not listed here
// would do nothing when chosen.
constexpr Row rows[] = {
    {"turnOnWithKeyring", Action::TurnOnWithKeyring}, {"turnOnWithPassword", Action::TurnOnWithPassword},
    {"changePassword", Action::ChangePassword},       {"moveToKeyring", Action::MoveToKeyring},
    {"moveToPassword", Action::MoveToPassword},       {"turnOff", Action::TurnOff},
};

// The match is exact and case-sensitive. An unknown or empty name gives nullopt, which runFlow()
// treats as nothing to do.
std::optional<Action> actionNamed(const QString &name)
{
    for (const Row &row : rows) {
        if (name == QLatin1String(row.name))
            return row.action;
    }
    return std::nullopt;
}

QVariantMap entry(const char *name, const QString &title, const QString &subtitle, bool destructive = false)
{
    return {{QStringLiteral("action"), QString::fromLatin1(name)},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("destructive"), destructive}};
}

} // namespace

SettingsSecurity::SettingsSecurity(VaultEncryptionFlows *flows, QObject *parent) : QObject(parent), m_flows(flows)
{
}

QString SettingsSecurity::state() const
{
    if (!m_flows)
        return QStringLiteral("off");
    switch (m_flows->keys().protection()) {
    case Protection::Off: return QStringLiteral("off");
    case Protection::Keyring: return QStringLiteral("keyring");
    case Protection::Password: return QStringLiteral("password");
    }
    return QStringLiteral("off");
}

QString SettingsSecurity::stateText() const
{
    const QString now = state();
    if (now == u"keyring")
        return QStringLiteral("On, key in the keyring");
    if (now == u"password")
        return QStringLiteral("On, with a password");
    return QStringLiteral("Off");
}

QString SettingsSecurity::stateSubtitle() const
{
    const QString now = state();
    if (now == u"keyring")
        return QStringLiteral("Your codes and sign-in are encrypted; the key is in your desktop keyring.");
    if (now == u"password")
        return QStringLiteral("Your codes and sign-in are encrypted; your vault password opens them at every "
                              "unlock.");
    return QStringLiteral("Anyone with a copy of your data folder can read your codes.");
}

// With a password set and a keyring answering, the list is changePassword, moveToKeyring, turnOff;
// without a keyring, moveToKeyring drops out.
QVariantList SettingsSecurity::actions() const
{
    QVariantList list;
    if (!m_flows)
        return list;
    const QString now = state();
    const QString keyringNote = QStringLiteral("Your desktop keyring keeps the key; nothing to type at unlock");
    const QString passwordNote = QStringLiteral("A password you choose, asked at every unlock");
    if (now == u"off") {
        if (m_keyringAnswers)
            list.append(entry("turnOnWithKeyring", QStringLiteral("Encrypt with the keyring"), keyringNote));
        list.append(entry("turnOnWithPassword", QStringLiteral("Encrypt with a password"), passwordNote));
        return list;
    }
    if (now == u"password") {
        list.append(entry("changePassword", QStringLiteral("Change vault password"),
                          QStringLiteral("Choose the password asked at unlock")));
        if (m_keyringAnswers)
            list.append(entry("moveToKeyring", QStringLiteral("Keep the key in the keyring"), keyringNote));
    } else {
        // Only "keyring" gets here, as "off" has returned. Moving to a password does not depend on
        // m_keyringAnswers.
        list.append(entry("moveToPassword", QStringLiteral("Use a password instead"), passwordNote));
    }
    list.append(entry("turnOff", QStringLiteral("Turn off encryption"),
                      QStringLiteral("Store your codes without the vault key"), true));
    return list;
}

QCoro::Task<> SettingsSecurity::refreshFlow()
{
    if (!m_flows)
        co_return;
    // The object may be destroyed while the coroutine is suspended, so no member may be touched
    // after the wait until this pointer has been checked.
    QPointer<SettingsSecurity> self(this);
    const bool answers = co_await m_flows->keys().keyringAnswers();
    if (!self)
        co_return;
    m_keyringAnswers = answers;
    Q_EMIT changed();
}

void SettingsSecurity::run(const QString &action)
{
    QCoro::connect(runFlow(action), this, [] {});
}

QCoro::Task<> SettingsSecurity::runFlow(QString action)
{
    const std::optional<Action> chosen = actionNamed(action);
    // One change at a time: a second request during a running change is dropped, not queued. The
    // flag is set before the first wait, so no other call can slip in between.
    if (!m_flows || m_busy || !chosen)
        co_return;
    QPointer<SettingsSecurity> self(this);
    m_busy = true;
    Q_EMIT busyChanged();
    QPointer<QObject> context = this;
    const bool made = co_await m_flows->change(*chosen, context);
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT busyChanged();
    // The rows follow the new state; unchanged, they stay (and keep the keyboard).
    if (made)
        Q_EMIT changed();
}
