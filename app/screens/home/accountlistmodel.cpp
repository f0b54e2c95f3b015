/*
 * Keeps the list of accounts behind the home screen's cards, filters it by search text and makes
 * each one-time code only when something reads it. Views see rows, which index through m_visible
 * into m_accounts; m_codes runs parallel to m_accounts, and m_made lists the entries that hold a
 * code, so a change to the accounts has to keep all of these in step. A read goes from data() to
 * codeAt(), which reuses the stored code while its step matches the clock. tick() moves the shared
 * countdowns and, once a step has turned, forgets passed codes and notifies their visible rows,
 * which makes the views read again.
 */
#include "screens/home/accountlistmodel.h"

#include "models/codeformat.h"
#include "models/otpcode.h"
#include "platform/clock.h"
#include "services/otpservice.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

namespace {

constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

qint64 unixSecondsAt(qint64 ms)
{
    // Integer division cuts toward zero, so times before 1970 need one less to round down: -1500
    // ms gives -2, while -1000 ms divides evenly and stays -1.
    return ms >= 0 || ms % 1000 == 0 ? ms / 1000 : ms / 1000 - 1;
}

// The countdown an account follows: its period when its codes move with time.
int countdownPeriod(const OtpParameters &p)
{
    // Counter-based accounts and invalid settings share period 0, whose countdown stands still.
    return p.isTimeBased() && p.isValid() ? p.period : 0;
}

// What a made code depends on besides the secret: the time step or the counter.
qint64 stepAt(const OtpParameters &p, qint64 unixSeconds)
{
    // Invalid settings get a constant step, so their stored result does not go stale as time
    // passes.
    return p.isValid() ? OtpCode::counterAt(p, unixSeconds) : 0;
}

// Measurement aid (bench/measure-ui.sh): with CORVANTIX_REPORT_FIRST_CODES=1, the
// wall-clock time of the first frame drawn after a card first asked for its code.
void reportFirstFrameWithCodes()
{
    // The variable is read once, on the first call; after that the flag is down and further calls
    // cost one test.
    static bool armed = qEnvironmentVariableIntValue("CORVANTIX_REPORT_FIRST_CODES") == 1;
    if (!armed)
        return;
    armed = false;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            continue;
        // frameSwapped may arrive on the render thread: report from there, once.
        auto reported = std::make_shared<std::atomic_bool>(false);
        // The direct connection runs the lambda in the thread that emits the signal. The
        // connection stays in place, so the atomic exchange lets only the first frame of each
        // window print.
        QObject::connect(
            quick, &QQuickWindow::frameSwapped, quick,
            [reported] {
                if (reported->exchange(true))
                    return;
                std::fprintf(stderr, "first frame with codes: %lld ms since epoch\n",
                             static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stderr);
            },
            Qt::DirectConnection);
    }
}

} // namespace

PeriodCountdown::PeriodCountdown(int period, qint64 unixSeconds, QObject *parent)
    : QObject(parent)
    , m_period(std::max(0, period))
{
    // The result is dropped: m_step starts at 0, so a "turn" here only means that the first real
    // step was stored.
    moveTo(unixSeconds);
}

bool PeriodCountdown::moveTo(qint64 unixSeconds)
{
    // Leaves secondsLeft at 0 and avoids step arithmetic with a zero period.
    if (m_period == 0)
        return false;
    OtpParameters p;
    p.period = m_period;
    const qint64 step = OtpCode::counterAt(p, unixSeconds);
    const int secondsLeft = OtpCode::secondsRemaining(p, unixSeconds);
    // Any difference counts, so a clock set back also turns the step.
    const bool turned = step != m_step;
    m_step = step;
    // The seconds and the step are judged apart: with period 30, a jump from second 5 to second 35
    // leaves 25 seconds both times, so it returns true without emitting changed().
    if (secondsLeft != m_secondsLeft) {
        m_secondsLeft = secondsLeft;
        Q_EMIT changed();
    }
    return turned;
}

AccountListModel::AccountListModel(const Clock &clock, OTPService &otp, QObject *parent)
    : QAbstractListModel(parent)
    , m_clock(clock)
    , m_otp(otp)
{
}

QString AccountListModel::formatCode(const QString &code, bool hidden, int length)
{
    // The mask is built from the length alone, so a hidden placeholder looks the same as a hidden
    // code.
    return hidden ? CodeFormat::masked(length) : CodeFormat::grouped(code);
}

// Counts spans of 24 hours, not calendar days: something created 23 hours ago reads "today" even
// if midnight has passed since.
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
        // Days 7 to 29 end up here, so the result runs from 1 to 4 weeks; 13 days still give "1
        // week ago".
        const qint64 weeks = days / 7;
        return QString::number(weeks) + (weeks == 1 ? QStringLiteral(" week ago") : QStringLiteral(" weeks ago"));
    }
    const QDate date = createdAt.toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QString AccountListModel::subtitle(const OTPAccount &account)
{
    const QString label = trimmedOrEmpty(account.accountLabel);
    // A label of only spaces trims to empty and so falls back to the issuer.
    return label.isEmpty() ? trimmedOrEmpty(account.issuer) : label;
}

bool AccountListModel::matches(const OTPAccount &account, const QString &lowerCasedText)
{
    if (lowerCasedText.isEmpty())
        return true;
    // Only the account's text is lowered here; a search text with capitals in it would match
    // nothing.
    const auto has = [&](const QString &text) { return text.toLower().contains(lowerCasedText); };
    return has(account.service) || has(account.accountLabel.value_or(QString()))
        || has(account.issuer.value_or(QString()));
}

void AccountListModel::setAccounts(QList<OTPAccount> accounts)
{
    QSet<QString> ids;
    for (const OTPAccount &account : accounts)
        ids.insert(account.id);
    // erase() returns the next entry, so the loop must not advance again after dropping one.
    for (auto it = m_hidden.begin(); it != m_hidden.end();)
        it = ids.contains(it.key()) ? std::next(it) : m_hidden.erase(it);

    const int before = int(m_visible.size());
    beginResetModel();
    m_accounts = std::move(accounts);
    // Fresh entries are all unknown, so every code is made anew, even for accounts that were in
    // the old list. m_made is emptied with them because its indexes belonged to that list.
    m_codes = QList<MadeCode>(m_accounts.size());
    m_made.clear();
    // The countdowns must exist before the codes are read: tick() learns of a turned step only
    // from m_countdowns, so a period missing there would leave its codes unnoticed.
    for (const OTPAccount &account : std::as_const(m_accounts))
        countdownOf(account);
    rebuildVisible();
    endResetModel();
    // Sent after the reset has ended, so that a handler reading the count finds the model
    // consistent.
    if (before != m_visible.size())
        Q_EMIT countChanged();
}

void AccountListModel::setFilter(const QString &lowerCasedText)
{
    if (lowerCasedText == m_filter)
        return;
    const int before = int(m_visible.size());
    beginResetModel();
    // Made codes survive a new filter, since they are stored by account index and not by row.
    m_filter = lowerCasedText;
    rebuildVisible();
    endResetModel();
    if (before != m_visible.size())
        Q_EMIT countChanged();
}

void AccountListModel::rebuildVisible()
{
    // Appending in account order keeps m_visible ascending, which the binary search in tick()
    // depends on. Callers wrap this in a model reset or a row removal.
    m_visible.clear();
    for (int i = 0; i < m_accounts.size(); ++i) {
        if (matches(m_accounts.at(i), m_filter))
            m_visible.append(i);
    }
}

void AccountListModel::tick()
{
    const qint64 seconds = unixSecondsAt(m_clock.nowMs());
    bool turned = false;
    // moveTo() stands first because || would otherwise skip the remaining countdowns once one of
    // them had turned.
    for (PeriodCountdown *countdown : std::as_const(m_countdowns))
        turned = countdown->moveTo(seconds) || turned;
    if (!turned)
        return;

    // Codes made for a step that passed: a card that still shows one reads it again
    // (and makes it then); the others are forgotten until they are read. Only codes
    // made since are looked at, so this costs nothing per account either.
    QList<int> stale;
    QList<int> current;
    for (const int accountIndex : std::as_const(m_made)) {
        MadeCode &made = m_codes[accountIndex];
        if (!made.known)
            continue;
        // One period's turn leaves the others alone: going from second 89 to 90, a 30-second
        // account moves from step 2 to 3, while a 60-second one stays at step 1 and keeps its
        // code.
        if (made.step == stepAt(m_accounts.at(accountIndex).parameters, seconds)) {
            current.append(accountIndex);
            continue;
        }
        made.known = false;
        // m_visible is in account order.
        const auto found = std::lower_bound(m_visible.cbegin(), m_visible.cend(), accountIndex);
        if (found != m_visible.cend() && *found == accountIndex)
            stale.append(int(found - m_visible.cbegin()));
    }
    // Replaced before notifying, because a view may read the code inside dataChanged; codeAt()
    // then appends to m_made, and that entry must not be overwritten.
    m_made = std::move(current);
    // m_made follows the order in which codes were read, while notifyRows() needs ascending rows
    // to find runs.
    std::sort(stale.begin(), stale.end());
    notifyRows(stale, {CodeRole, RawCodeRole, InvalidSecretRole});
}

const AccountListModel::MadeCode &AccountListModel::codeAt(int accountIndex) const
{
    const OTPAccount &account = m_accounts.at(accountIndex);
    // Uses the clock itself and not the last tick, so a read just after a step turned already gets
    // the new code.
    const qint64 step = stepAt(account.parameters, unixSecondsAt(m_clock.nowMs()));
    MadeCode &made = m_codes[accountIndex];
    if (made.known && made.step == step)
        return made;
    const OTPService::Result code = m_otp.generate(account.secret, account.parameters);
    // A known but outdated entry is in m_made already; appending only unknown ones keeps each
    // index there once. The test must come before the assignment below sets known.
    if (!made.known)
        m_made.append(accountIndex);
    made = {true, code.status == OTPService::Result::Status::InvalidSecret, step, code.text};
    return made;
}

PeriodCountdown *AccountListModel::countdownOf(const OTPAccount &account) const
{
    return countdown(countdownPeriod(account.parameters));
}

PeriodCountdown *AccountListModel::countdown(int period) const
{
    // operator[] inserts a null pointer for a new period, and the reference lets the lines below
    // fill that same slot. Accounts with equal periods thus share one object.
    PeriodCountdown *&countdown = m_countdowns[period];
    if (!countdown) {
        // The model owns it; the cast only gives it a parent.
        countdown = new PeriodCountdown(period, unixSecondsAt(m_clock.nowMs()),
                                        const_cast<AccountListModel *>(this));
    }
    return countdown;
}

// Expects ascending rows: 2, 3, 4, 7 give two signals, one for 2 to 4 and one for 7. An empty list
// emits nothing.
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
    // An id without an entry reads as not hidden; the contains test still lets a first explicit
    // false be stored.
    if (m_hidden.value(id, false) == hidden && m_hidden.contains(id))
        return;
    m_hidden.insert(id, hidden);
    if (const int row = rowOf(id); row >= 0)
        notifyRows({row}, {CodeRole, HiddenRole});
}

void AccountListModel::setAllHidden(bool hidden)
{
    QList<int> changed;
    // The rows are compared before any flag is written, since afterwards none would differ.
    for (int row = 0; row < m_visible.size(); ++row) {
        if (isHidden(m_accounts.at(m_visible.at(row)).id) != hidden)
            changed.append(row);
    }
    // Accounts outside the search are set too, so they show up with the right masking when the
    // filter changes.
    for (const OTPAccount &account : std::as_const(m_accounts))
        m_hidden.insert(account.id, hidden);
    notifyRows(changed, {CodeRole, HiddenRole});
}

void AccountListModel::removeAccount(const QString &id)
{
    m_hidden.remove(id);
    const int accountIndex = indexOf(id);
    if (accountIndex < 0)
        return;
    const int row = int(m_visible.indexOf(accountIndex));
    // Qt requires this call before the data changes. An account that the filter hides has no row,
    // so it goes without any row signals.
    if (row >= 0)
        beginRemoveRows({}, row, row);
    m_accounts.removeAt(accountIndex);
    m_codes.removeAt(accountIndex);
    // Later accounts move up one place.
    m_made.removeAll(accountIndex);
    // Removing index 2 turns the remaining made indexes 0, 3, 5 into 0, 2, 4, so they still point
    // at the same accounts.
    for (int &made : m_made) {
        if (made > accountIndex)
            --made;
    }
    // The indexes in m_visible shift as well, so this is needed even when the removed account had
    // no row.
    rebuildVisible();
    if (row >= 0) {
        endRemoveRows();
        Q_EMIT countChanged();
    }
}

void AccountListModel::renameAccount(const QString &id, const QString &service)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    m_accounts[i].service = service;
    // A new title may take the account into or out of the search result.
    if (matches(m_accounts.at(i), m_filter) != m_visible.contains(i)) {
        // Reached only when the account enters or leaves the result; a title change that keeps its
        // place notifies just that row.
        beginResetModel();
        rebuildVisible();
        endResetModel();
        Q_EMIT countChanged();
    } else if (const int row = int(m_visible.indexOf(i)); row >= 0) {
        notifyRows({row}, {ServiceRole});
    }
}

void AccountListModel::updateAccount(const OTPAccount &account)
{
    const int i = indexOf(account.id);
    if (i < 0)
        return;
    m_accounts[i] = account;
    // The entry and its index in m_made are cleared together; otherwise the next read would append
    // the index a second time.
    m_codes[i] = {};
    m_made.removeAll(i);
    // The new settings may bring a period that has no countdown yet.
    countdownOf(account);
    if (const int row = int(m_visible.indexOf(i)); row >= 0) {
        notifyRows({row}, {ServiceRole, SubtitleRole, IssuerRole, CounterBasedRole, CountdownRole, CodeRole,
                           RawCodeRole, InvalidSecretRole});
    }
}

int AccountListModel::indexOf(const QString &id) const
{
    // Gives a place in m_accounts, filtered or not, whereas rowOf() gives a place among the
    // visible rows; the two differ as soon as a search hides something.
    for (int i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts.at(i).id == id)
            return i;
    }
    return -1;
}

std::optional<OTPAccount> AccountListModel::account(const QString &id) const
{
    const int i = indexOf(id);
    return i < 0 ? std::nullopt : std::optional<OTPAccount>(m_accounts.at(i));
}

bool AccountListModel::hasInvalidSecret(const QString &id) const
{
    const int i = indexOf(id);
    // May generate the code, which is then stored for later readers as with any other read.
    return i >= 0 && codeAt(i).invalid;
}

QString AccountListModel::rawCode(const QString &id) const
{
    const int i = indexOf(id);
    return i < 0 ? QStringLiteral("------") : codeAt(i).text;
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
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant AccountListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, foreign and out-of-range indexes, so the lookups below need no checks of
    // their own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int accountIndex = m_visible.at(index.row());
    const OTPAccount &account = m_accounts.at(accountIndex);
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
    case CodeRole: {
        reportFirstFrameWithCodes();
        const MadeCode &made = codeAt(accountIndex);
        // Nothing to mask: the card says why there is no code.
        if (made.invalid)
            return QStringLiteral("Invalid secret");
        // The mask takes its length from the account's digits setting, not from the text that was
        // made.
        return formatCode(made.text, isHidden(account.id), account.parameters.digits);
    }
    case RawCodeRole:
        return codeAt(accountIndex).text;
    case SecondsLeftRole:
        return countdownOf(account)->secondsLeft();
    case SecondsTextRole:
        return countdownOf(account)->secondsText();
    case ProgressRole:
        return countdownOf(account)->progress();
    case AlertRole:
        // alert() is asked first, so outside the last seconds this role makes no code.
        return countdownOf(account)->alert() && !codeAt(accountIndex).invalid;
    case HiddenRole:
        return isHidden(account.id);
    case InvalidSecretRole:
        return codeAt(accountIndex).invalid;
    case CounterBasedRole:
        return !account.parameters.isTimeBased();
    case CountdownRole:
        // Hands out the shared object itself; the model is its parent, so it lives as long as the
        // model unless deleted earlier.
        return QVariant::fromValue(countdownOf(account));
    default:
        return {};
    }
}

// These names replace the base class's set, so QML reaches the title as "service", while C++ can
// still ask for Qt::DisplayRole.
QHash<int, QByteArray> AccountListModel::roleNames() const
{
    // The seconds roles are left out: cards bind the countdown object, which moves.
    return {
        {IdRole, "accountId"},
        {ServiceRole, "service"},
        {SubtitleRole, "subtitle"},
        {IssuerRole, "issuer"},
        {AddedTextRole, "addedText"},
        {CodeRole, "code"},
        {RawCodeRole, "rawCode"},
        {HiddenRole, "hidden"},
        {InvalidSecretRole, "invalidSecret"},
        {CounterBasedRole, "counterBased"},
        {CountdownRole, "countdown"},
    };
}
