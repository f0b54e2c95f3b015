#pragma once

#include "models/otpaccount.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Clock;
class OTPService;

// The countdown of every time-based account with one period: seconds left, the
// bar's fraction and the alert of the last seconds. Cards bind to it, so a second's
// tick changes one object per distinct period and no model role at all.
// Period 0 stands for accounts without a countdown (counter-based, or settings that
// give no code): it never moves.
class PeriodCountdown : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AccountListModel")
    Q_DISABLE_COPY_MOVE(PeriodCountdown)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(QString secondsText READ secondsText NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool alert READ alert NOTIFY changed)

public:
    // Codes of a few seconds would always alert: only periods longer than this alert.
    static constexpr int alertBelow = 6;

    PeriodCountdown(int period, qint64 unixSeconds, QObject *parent = nullptr);

    // Moves to `unixSeconds`; notifies when the seconds left changed and returns
    // whether the step turned since the last move.
    bool moveTo(qint64 unixSeconds);

    [[nodiscard]] int period() const { return m_period; }
    [[nodiscard]] int secondsLeft() const { return m_secondsLeft; }
    [[nodiscard]] QString secondsText() const { return QString::number(m_secondsLeft) + QLatin1Char('s'); }
    [[nodiscard]] double progress() const { return m_period > 0 ? double(m_secondsLeft) / m_period : 0.0; }
    [[nodiscard]] bool alert() const { return m_period > alertBelow && m_secondsLeft < alertBelow; }

Q_SIGNALS:
    void changed();

private:
    int m_period;
    qint64 m_step = 0;
    int m_secondsLeft = 0;
};

// The home screen's account cards: the vault's accounts that pass the search, each
// with its code, countdown and masking, redrawn role by role.
// Codes are made on demand: a row's code is computed when it is read and the step
// (or counter) it was made for has passed, so only cards on screen and copied
// accounts cost anything; tick() moves the countdowns and, when a period's step
// turns, notifies the code roles of the rows read since.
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
        // The countdown at the last tick, for readers in C++: views bind CountdownRole,
        // whose object notifies; these roles are not notified per second.
        SecondsLeftRole,
        SecondsTextRole,   // "17s"
        ProgressRole,      // seconds left / the account's period
        AlertRole,         // fewer than 6 seconds left, and a code to show
        HiddenRole,
        InvalidSecretRole, // the stored secret gives no code: no countdown, nothing to copy
        CounterBasedRole,  // the code changes on request (HOTP), not with time: no countdown
        CountdownRole,     // the PeriodCountdown of the account's period
    };
    Q_ENUM(Role)

    static constexpr int alertBelow = PeriodCountdown::alertBelow;

    AccountListModel(const Clock &clock, OTPService &otp, QObject *parent = nullptr);

    // The vault's accounts, already in display order. Hidden flags of ids that stay
    // are kept; those of ids that are gone are dropped.
    void setAccounts(QList<OTPAccount> accounts);
    // Lower-cased search text; empty shows every account.
    void setFilter(const QString &lowerCasedText);

    // The second's work: moves each period's countdown to the clock's time; when a
    // step turned, notifies the code roles of the rows whose code was read for an
    // earlier step. Costs one step per distinct period, not per account, while no
    // step turns.
    void tick();

    void setHidden(const QString &id, bool hidden);
    // Sets every account's hidden flag.
    void setAllHidden(bool hidden);
    // Drops the id from the list and its code and hidden flag.
    void removeAccount(const QString &id);
    void renameAccount(const QString &id, const QString &service);
    // Takes the stored form of one account after a change (a moved counter): its
    // code is made again when next read.
    void updateAccount(const OTPAccount &account);

    // Every account, filtered or not, in display order.
    [[nodiscard]] const QList<OTPAccount> &accounts() const { return m_accounts; }
    [[nodiscard]] std::optional<OTPAccount> account(const QString &id) const;
    [[nodiscard]] bool isHidden(const QString &id) const { return m_hidden.value(id, false); }
    // Whether the stored secret gives no code; works out the code when not known yet.
    [[nodiscard]] bool hasInvalidSecret(const QString &id) const;
    // The current code ("------" without a secret), made now when the known one is
    // for an earlier step; also for accounts no card has shown.
    [[nodiscard]] QString rawCode(const QString &id) const;
    [[nodiscard]] int rowOf(const QString &id) const;
    // The countdown of `period` (0: none), made on first use.
    [[nodiscard]] PeriodCountdown *countdown(int period) const;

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
    // One account's code and the step (time-based) or counter it was made for.
    struct MadeCode
    {
        bool known = false;
        bool invalid = false;
        qint64 step = 0;
        QString text;
    };

    void rebuildVisible();
    [[nodiscard]] int indexOf(const QString &id) const;
    // The code of m_accounts[accountIndex] for the clock's time, made when stale.
    const MadeCode &codeAt(int accountIndex) const;
    // The countdown the account follows, made on first use.
    PeriodCountdown *countdownOf(const OTPAccount &account) const;
    // One dataChanged per run of consecutive changed rows.
    void notifyRows(const QList<int> &rows, const QList<int> &roles);

    const Clock &m_clock;
    OTPService &m_otp;
    QList<OTPAccount> m_accounts;
    mutable QList<MadeCode> m_codes;   // parallel to m_accounts; filled as rows are read
    mutable QList<int> m_made;         // indexes of m_accounts whose code was made since their step turned
    QList<int> m_visible;   // indexes into m_accounts that pass the filter
    QString m_filter;
    QHash<QString, bool> m_hidden;
    mutable QHash<int, PeriodCountdown *> m_countdowns;   // by period; children of the model
};
