#pragma once

#include "models/otpaccount.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Clock;

// The home screen's account cards: the vault's accounts that pass the search, each
// with its current code, countdown and masking, redrawn role by role.
// Not final: Qt 6.4's QML registration derives from every registered type.
class AccountListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by HomeController")
    Q_DISABLE_COPY_MOVE(AccountListModel)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ServiceRole,
        SubtitleRole,
        IssuerRole,
        AddedTextRole,
        CodeRole,          // formatted for display: "123 456", "*** ***", "--- ---", "Error", "Invalid secret"
        RawCodeRole,       // as generated: "123456", "------", "Error"
        SecondsLeftRole,
        SecondsTextRole,   // "17s"
        ProgressRole,      // seconds left / the account's period
        AlertRole,         // fewer than 6 seconds left
        HiddenRole,
        InvalidSecretRole, // the stored secret gives no code: no countdown, nothing to copy
        CounterBasedRole,  // the code changes on request (HOTP), not with time: no countdown
    };
    Q_ENUM(Role)

    static constexpr int alertBelow = 6;

    explicit AccountListModel(const Clock &clock, QObject *parent = nullptr);

    // The vault's accounts, already in display order. Codes, seconds and hidden
    // flags of ids that stay are kept; those of ids that are gone are dropped.
    void setAccounts(QList<OTPAccount> accounts);
    // Lower-cased search text; empty shows every account.
    void setFilter(const QString &lowerCasedText);

    // Replaces the code and seconds maps and the ids whose secret gives no code
    // whole, gives every id without one a hidden flag of false, and notifies only
    // the rows and roles whose value changed.
    void applyCodes(QHash<QString, QString> codes, QHash<QString, int> secondsLeft,
                    QSet<QString> invalidSecrets = {});

    void setHidden(const QString &id, bool hidden);
    // Sets every known id's hidden flag.
    void setAllHidden(bool hidden);
    // Drops the id from the list and from the code, seconds and hidden maps.
    void removeAccount(const QString &id);
    void renameAccount(const QString &id, const QString &service);
    // Takes the stored form of one account after a change (a moved counter).
    void updateAccount(const OTPAccount &account);

    // Every account, filtered or not, in display order.
    [[nodiscard]] const QList<OTPAccount> &accounts() const { return m_accounts; }
    [[nodiscard]] std::optional<OTPAccount> account(const QString &id) const;
    [[nodiscard]] bool isHidden(const QString &id) const { return m_hidden.value(id, false); }
    [[nodiscard]] bool hasInvalidSecret(const QString &id) const { return m_invalid.contains(id); }
    // The generated code ("------" while none is known yet).
    [[nodiscard]] QString rawCode(const QString &id) const;
    [[nodiscard]] int rowOf(const QString &id) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The code in groups ("123 456", "1234 5678"), masked in the same groups when
    // hidden; a code of `length` characters is expected. Anything else as is.
    [[nodiscard]] static QString formatCode(const QString &code, bool hidden, int length = 6);
    // "today", "yesterday", "3 days ago", "1 week ago", "4 weeks ago", or d/M/yyyy
    // of `createdAt` in local time from 30 whole days on.
    [[nodiscard]] static QString relativeDate(const QDateTime &createdAt, qint64 nowMs);
    // The trimmed label, else the trimmed issuer, else empty.
    [[nodiscard]] static QString subtitle(const OTPAccount &account);
    // Lower-cased service, label or issuer contains `lowerCasedText`.
    [[nodiscard]] static bool matches(const OTPAccount &account, const QString &lowerCasedText);

Q_SIGNALS:
    void countChanged();

private:
    void rebuildVisible();
    [[nodiscard]] int secondsOf(const OTPAccount &account) const
    {
        return m_seconds.value(account.id, account.parameters.period);
    }
    // One dataChanged per run of consecutive changed rows.
    void notifyRows(const QList<int> &rows, const QList<int> &roles);

    const Clock &m_clock;
    QList<OTPAccount> m_accounts;
    QList<int> m_visible;   // indexes into m_accounts that pass the filter
    QString m_filter;
    QHash<QString, QString> m_codes;
    QHash<QString, int> m_seconds;
    QHash<QString, bool> m_hidden;
    QSet<QString> m_invalid;
};
