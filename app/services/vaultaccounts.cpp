#include "services/vaultaccounts.h"

#include "platform/clock.h"
#include "services/vaultlocator.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString plural(int count, const QString &word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

VaultAccounts::VaultAccounts(VaultLocator &locator, const Clock &clock)
    : m_locator(locator)
    , m_clock(clock)
{
}

QString VaultAccounts::_normalizeComparableText(const QString &text)
{
    static const QRegularExpression whiteSpaceRun(QStringLiteral("\\s+"));
    return text.trimmed().toLower().replace(whiteSpaceRun, QStringLiteral(" "));
}

bool VaultAccounts::_hasDuplicateAccount(const QList<OTPAccount> &accounts, const QString &service,
                                         const QString &label)
{
    const QString wantedService = _normalizeComparableText(service);
    const QString wantedLabel = _normalizeComparableText(label);
    return std::any_of(accounts.cbegin(), accounts.cend(), [&](const OTPAccount &account) {
        return _normalizeComparableText(account.service) == wantedService
            && _normalizeComparableText(account.accountLabel.value_or(QString())) == wantedLabel;
    });
}

QString VaultAccounts::freshId(const QList<OTPAccount> &taken, const QString &suffix) const
{
    QSet<QString> ids;
    for (const OTPAccount &account : taken)
        ids.insert(account.id);
    qint64 ms = m_clock.nowMs();
    QString id = QString::number(ms) + suffix;
    while (ids.contains(id))
        id = QString::number(++ms) + suffix;
    return id;
}

AddAccountResult VaultAccounts::addAccount(const NewAccountInput &input)
{
    // The form's own checks: the service is not trimmed for this test, the secret is.
    if (input.service.isEmpty())
        return {AddAccountResult::Status::ServiceRequired, QStringLiteral("Required"), {}};
    if (input.secret.trimmed().isEmpty())
        return {AddAccountResult::Status::SecretRequired, QStringLiteral("Required"), {}};

    const QString userId = m_locator.sealingUserId();
    TypedBox<OTPAccount> box = m_locator.getUserBox();
    const QList<OTPAccount> existing = box.values();

    const QString service = input.service.trimmed();
    const QString label = input.accountLabel.trimmed();
    if (_hasDuplicateAccount(existing, service, label)) {
        QString message = QStringLiteral("An account for ") + quoted(service);
        if (!label.isEmpty())
            message += QStringLiteral(" and ") + quoted(label);
        message += QStringLiteral(" already exists");
        return {AddAccountResult::Status::Duplicate, message, {}};
    }

    QString secret = input.secret;
    secret.remove(QRegularExpression(QStringLiteral("\\s")));
    if (secret.isEmpty())
        return {AddAccountResult::Status::InvalidSecret, QStringLiteral("Invalid secret key"), {}};

    OTPAccount account = OTPAccount::withPlainSecret(freshId(existing, QString()), service, secret,
                                                     nonEmpty(input.issuer.trimmed()), m_clock.now(),
                                                     nonEmpty(label), userId);
    box.put(account.id, account);
    return {AddAccountResult::Status::Added, QString(), account};
}

_ImportResult VaultAccounts::_importOtpEntries(const QList<OTPImportEntry> &entries)
{
    const QString ownerName = m_locator.sealingUserId();
    TypedBox<OTPAccount> box = m_locator.getUserBox();
    QList<OTPAccount> stored = box.values();

    int imported = 0;
    int duplicates = 0;
    for (const OTPImportEntry &entry : entries) {
        const QString service = entry.service.toLower();
        const QString label = entry.accountLabel.value_or(QString()).toLower();
        const bool duplicate = std::any_of(stored.cbegin(), stored.cend(), [&](const OTPAccount &account) {
            return account.service.toLower() == service && account.accountLabel.value_or(QString()).toLower() == label;
        });
        if (duplicate) {
            ++duplicates;
            continue;
        }
        const QString id = freshId(stored, QLatin1Char('_') + QString::number(imported));
        OTPAccount account = OTPAccount::withPlainSecret(id, entry.service, entry.secret, nonEmpty(entry.issuer),
                                                         m_clock.now(), entry.accountLabel, ownerName);
        box.put(account.id, account);
        stored.append(account);
        ++imported;
    }

    if (imported == 0)
        return {0, QStringLiteral("No new accounts imported.")};
    QString message = QStringLiteral("Imported ") + plural(imported, QStringLiteral("account"));
    if (duplicates >= 1)
        message += QStringLiteral(", skipped ") + plural(duplicates, QStringLiteral("duplicate"));
    return {imported, message + QLatin1Char('.')};
}

QList<OTPAccount> VaultAccounts::accountsNewestFirst()
{
    QList<OTPAccount> accounts = m_locator.getUserBox().values();
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const OTPAccount &a, const OTPAccount &b) { return a.createdAt > b.createdAt; });
    return accounts;
}
