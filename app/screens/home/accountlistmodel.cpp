#include "screens/home/accountlistmodel.h"

#include "models/codeformat.h"
#include "platform/clock.h"

#include <QSet>
#include <algorithm>

namespace {

constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

AccountListModel::AccountListModel(const Clock &clock, QObject *parent)
    : QAbstractListModel(parent)
    , m_clock(clock)
{
}

QString AccountListModel::formatCode(const QString &code, bool hidden, int length)
{
    return hidden ? CodeFormat::masked(length) : CodeFormat::grouped(code);
}

QString AccountListModel::relativeDate(const QDateTime &createdAt, qint64 nowMs)
{
    // Whole days, cut toward zero; a date slightly in the future counts as today.
    const qint64 days = (nowMs - createdAt.toMSecsSinceEpoch()) / msPerDay;
    if (days <= 0)
        return QStringLiteral("today");
    if (days == 1)
        return QStringLiteral("yesterday");
    if (days < 7)
        return QString::number(days) + QStringLiteral(" days ago");
    if (days < 30) {
        const qint64 weeks = days / 7;
        return QString::number(weeks) + (weeks == 1 ? QStringLiteral(" week ago") : QStringLiteral(" weeks ago"));
    }
    const QDate date = createdAt.toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QString AccountListModel::subtitle(const OTPAccount &account)
{
    const QString label = trimmedOrEmpty(account.accountLabel);
    return label.isEmpty() ? trimmedOrEmpty(account.issuer) : label;
}

bool AccountListModel::matches(const OTPAccount &account, const QString &lowerCasedText)
{
    if (lowerCasedText.isEmpty())
        return true;
    const auto has = [&](const QString &text) { return text.toLower().contains(lowerCasedText); };
    return has(account.service) || has(account.accountLabel.value_or(QString()))
        || has(account.issuer.value_or(QString()));
}

void AccountListModel::setAccounts(QList<OTPAccount> accounts)
{
    QSet<QString> ids;
    for (const OTPAccount &account : accounts)
        ids.insert(account.id);
    const auto keepKnown = [&](auto &map) {
        for (auto it = map.begin(); it != map.end();)
            it = ids.contains(it.key()) ? std::next(it) : map.erase(it);
    };
    keepKnown(m_codes);
    keepKnown(m_seconds);
    keepKnown(m_hidden);
    m_invalid.intersect(ids);

    const int before = int(m_visible.size());
    beginResetModel();
    m_accounts = std::move(accounts);
    rebuildVisible();
    endResetModel();
    if (before != m_visible.size())
        Q_EMIT countChanged();
}

void AccountListModel::setFilter(const QString &lowerCasedText)
{
    if (lowerCasedText == m_filter)
        return;
    const int before = int(m_visible.size());
    beginResetModel();
    m_filter = lowerCasedText;
    rebuildVisible();
    endResetModel();
    if (before != m_visible.size())
        Q_EMIT countChanged();
}

void AccountListModel::rebuildVisible()
{
    m_visible.clear();
    for (int i = 0; i < m_accounts.size(); ++i) {
        if (matches(m_accounts.at(i), m_filter))
            m_visible.append(i);
    }
}

void AccountListModel::applyCodes(QHash<QString, QString> codes, QHash<QString, int> secondsLeft,
                                  QSet<QString> invalidSecrets)
{
    for (const OTPAccount &account : std::as_const(m_accounts)) {
        if (!m_hidden.contains(account.id))
            m_hidden.insert(account.id, false);
    }

    QList<int> codeRows;
    bool secondsChanged = false;
    for (int row = 0; row < m_visible.size(); ++row) {
        const OTPAccount &account = m_accounts.at(m_visible.at(row));
        const QString &id = account.id;
        if (codes.value(id) != m_codes.value(id) || codes.contains(id) != m_codes.contains(id)
            || invalidSecrets.contains(id) != m_invalid.contains(id))
            codeRows.append(row);
        if (secondsLeft.value(id, account.parameters.period) != secondsOf(account))
            secondsChanged = true;
    }

    // Both maps are replaced whole, so a card never mixes an old code with new seconds.
    m_codes = std::move(codes);
    m_seconds = std::move(secondsLeft);
    m_invalid = std::move(invalidSecrets);

    notifyRows(codeRows, {CodeRole, RawCodeRole, InvalidSecretRole, AlertRole});
    if (secondsChanged && !m_visible.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_visible.size()) - 1),
                           {SecondsLeftRole, SecondsTextRole, ProgressRole, AlertRole});
    }
}

void AccountListModel::notifyRows(const QList<int> &rows, const QList<int> &roles)
{
    int first = 0;
    while (first < rows.size()) {
        int last = first;
        while (last + 1 < rows.size() && rows.at(last + 1) == rows.at(last) + 1)
            ++last;
        Q_EMIT dataChanged(index(rows.at(first)), index(rows.at(last)), roles);
        first = last + 1;
    }
}

void AccountListModel::setHidden(const QString &id, bool hidden)
{
    if (m_hidden.value(id, false) == hidden && m_hidden.contains(id))
        return;
    m_hidden.insert(id, hidden);
    if (const int row = rowOf(id); row >= 0)
        notifyRows({row}, {CodeRole, HiddenRole});
}

void AccountListModel::setAllHidden(bool hidden)
{
    QList<int> changed;
    for (auto it = m_hidden.begin(); it != m_hidden.end(); ++it) {
        if (it.value() == hidden)
            continue;
        it.value() = hidden;
        if (const int row = rowOf(it.key()); row >= 0)
            changed.append(row);
    }
    std::sort(changed.begin(), changed.end());
    notifyRows(changed, {CodeRole, HiddenRole});
}

void AccountListModel::removeAccount(const QString &id)
{
    m_codes.remove(id);
    m_seconds.remove(id);
    m_hidden.remove(id);
    m_invalid.remove(id);
    const auto it = std::find_if(m_accounts.cbegin(), m_accounts.cend(),
                                 [&](const OTPAccount &account) { return account.id == id; });
    if (it == m_accounts.cend())
        return;
    const int accountIndex = int(it - m_accounts.cbegin());
    const int row = int(m_visible.indexOf(accountIndex));
    if (row >= 0)
        beginRemoveRows({}, row, row);
    m_accounts.removeAt(accountIndex);
    rebuildVisible();
    if (row >= 0) {
        endRemoveRows();
        Q_EMIT countChanged();
    }
}

void AccountListModel::renameAccount(const QString &id, const QString &service)
{
    for (int i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts.at(i).id != id)
            continue;
        m_accounts[i].service = service;
        // A new title may take the account into or out of the search result.
        if (matches(m_accounts.at(i), m_filter) != m_visible.contains(i)) {
            beginResetModel();
            rebuildVisible();
            endResetModel();
            Q_EMIT countChanged();
        } else if (const int row = int(m_visible.indexOf(i)); row >= 0) {
            notifyRows({row}, {ServiceRole});
        }
        return;
    }
}

void AccountListModel::updateAccount(const OTPAccount &account)
{
    for (int i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts.at(i).id != account.id)
            continue;
        m_accounts[i] = account;
        if (const int row = int(m_visible.indexOf(i)); row >= 0)
            notifyRows({row}, {ServiceRole, SubtitleRole, IssuerRole, CounterBasedRole});
        return;
    }
}

std::optional<OTPAccount> AccountListModel::account(const QString &id) const
{
    for (const OTPAccount &account : m_accounts) {
        if (account.id == id)
            return account;
    }
    return std::nullopt;
}

QString AccountListModel::rawCode(const QString &id) const
{
    return m_codes.value(id, QStringLiteral("------"));
}

int AccountListModel::rowOf(const QString &id) const
{
    for (int row = 0; row < m_visible.size(); ++row) {
        if (m_accounts.at(m_visible.at(row)).id == id)
            return row;
    }
    return -1;
}

int AccountListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant AccountListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OTPAccount &account = m_accounts.at(m_visible.at(index.row()));
    switch (role) {
    case IdRole:
        return account.id;
    case Qt::DisplayRole:
    case ServiceRole:
        return account.service;
    case SubtitleRole:
        return subtitle(account);
    case IssuerRole:
        return account.issuer.value_or(QString());
    case AddedTextRole:
        return QStringLiteral("Added ") + relativeDate(account.createdAt, m_clock.nowMs());
    case CodeRole:
        // Nothing to mask: the card says why there is no code.
        if (hasInvalidSecret(account.id))
            return QStringLiteral("Invalid secret");
        return formatCode(rawCode(account.id), isHidden(account.id), account.parameters.digits);
    case RawCodeRole:
        return rawCode(account.id);
    case SecondsLeftRole:
        return secondsOf(account);
    case SecondsTextRole:
        return QString::number(secondsOf(account)) + QLatin1Char('s');
    case ProgressRole:
        return double(secondsOf(account)) / std::max(1, account.parameters.period);
    case AlertRole:
        // Codes of a few seconds would always alert: only periods longer than the alert.
        return account.parameters.isTimeBased() && account.parameters.period > alertBelow
            && secondsOf(account) < alertBelow && !hasInvalidSecret(account.id);
    case HiddenRole:
        return isHidden(account.id);
    case InvalidSecretRole:
        return hasInvalidSecret(account.id);
    case CounterBasedRole:
        return !account.parameters.isTimeBased();
    default:
        return {};
    }
}

QHash<int, QByteArray> AccountListModel::roleNames() const
{
    return {
        {IdRole, "accountId"},
        {ServiceRole, "service"},
        {SubtitleRole, "subtitle"},
        {IssuerRole, "issuer"},
        {AddedTextRole, "addedText"},
        {CodeRole, "code"},
        {RawCodeRole, "rawCode"},
        {SecondsLeftRole, "secondsLeft"},
        {SecondsTextRole, "secondsText"},
        {ProgressRole, "progress"},
        {AlertRole, "alert"},
        {HiddenRole, "hidden"},
        {InvalidSecretRole, "invalidSecret"},
        {CounterBasedRole, "counterBased"},
    };
}
