/*
 * Counts wrong PINs and derives from the count how long the next try must wait, keeping both in
 * secure storage and, when there is one, in a second copy. Asking for the time left and recording
 * a failure both go through current(), which takes the higher count and the longer wait of the two
 * places and rewrites them when they disagree. Deadlines are kept on the wall clock and on the
 * computer's time since its start; the latter decides while the boot id still matches. A stored
 * value that cannot be understood leads to the longest wait, not to a fresh count.
 */
#include "lock/pinthrottle.h"

#include "lock/backoffcopy.h"
#include "platform/logging.h"
#include "services/securestorageservice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace {

// Far past any wait; keeps the count and the shift below in range.
constexpr int failureCap = 1000;
// The count that waits the longest wait.
constexpr int longestWaitFailures = PinThrottle::failuresBeforeWaiting + 7;

// A stored value as the throttle finds it.
template<typename T>
struct Field
{
    bool sound = true;       // false: there, but unreadable or not of its form
    std::optional<T> value;  // absent: not there
};

Field<QString> readText(SecureStorageService &secure, const char *key)
{
    const QString name = QString::fromLatin1(key);
    // Asked before the read, so that a value that is there but unreadable is told apart from a
    // missing one, which counts as zero failures.
    if (secure.isUnreadable(name))
        return {false, std::nullopt};
    return {true, secure.read(name)};
}

Field<qint64> readNumber(SecureStorageService &secure, const char *key)
{
    const Field<QString> text = readText(secure, key);
    if (!text.sound || !text.value)
        return {text.sound, std::nullopt};
    bool ok = false;
    const qint64 value = text.value->toLongLong(&ok);
    if (!ok)
        return {false, std::nullopt};
    return {true, value};
}

// "<boot id> <ms since that start>", e.g. "0b7e4c52-5d1f-4f0e-9a3b-2c6d8e1f4a70 86400123"
std::optional<BootInstant> bootFromText(const QString &text)
{
    const QStringList parts = text.split(u' ');
    // Exactly one space is accepted: "abc 12 " splits into three parts and is refused.
    if (parts.size() != 2 || parts.at(0).isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 ms = parts.at(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return BootInstant{parts.at(0), ms};
}

QString bootToText(const BootInstant &at)
{
    return at.bootId + u' ' + QString::number(at.ms);
}

// The time left as the copy's own clock tells it, before any bound; absent when it
// keeps no time.
std::optional<qint64> rawRemaining(const PinThrottle::State &state, const Clock &clock)
{
    const std::optional<BootInstant> boot = clock.sinceBoot();
    // Times since a start compare only within that same start. A deadline of 95000 read at 65000
    // leaves 30000 ms, wherever the wall clock has been moved; a passed deadline gives a negative
    // number.
    if (boot && state.retryAtBoot && state.retryAtBoot->bootId == boot->bootId)
        return state.retryAtBoot->ms - boot->ms;
    if (state.retryAt)
        return *state.retryAt - clock.nowMs();
    return std::nullopt;
}

bool writeOrRemove(SecureStorageService &secure, const char *key, const std::optional<QString> &text)
{
    const QString name = QString::fromLatin1(key);
    // An absent text removes the key, so a deadline from an earlier state does not outlive it.
    return text ? secure.write(name, *text) : secure.remove(name);
}

} // namespace

PinThrottle::PinThrottle(SecureStorageService &secure, const Clock &clock, BackoffCopy *copy)
    : m_secure(secure), m_clock(clock), m_copy(copy)
{
}

qint64 PinThrottle::waitAfter(int failures)
{
    if (failures < failuresBeforeWaiting)
        return 0;
    // 30 s doubled 7 times is past the hour already.
    const int doublings = std::min(failures - failuresBeforeWaiting, 7);
    // With a first wait of 30 s, 2 doublings give 120 s, and 7 give 3840 s, which the bound cuts
    // to longestWaitMs.
    return std::min(firstWaitMs << doublings, longestWaitMs);
}

QString PinThrottle::toText(const State &state)
{
    QJsonObject object{{QStringLiteral("failures"), state.failures}};
    // The times are written as decimal strings, the form fromText insists on; a JSON number in
    // their place is refused there.
    if (state.retryAt)
        object.insert(QStringLiteral("retry_at"), QString::number(*state.retryAt));
    if (state.retryAtBoot) {
        object.insert(QStringLiteral("boot_id"), state.retryAtBoot->bootId);
        object.insert(QStringLiteral("retry_at_boot"), QString::number(state.retryAtBoot->ms));
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<PinThrottle::State> PinThrottle::fromText(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue failures = object.value(QStringLiteral("failures"));
    // toInt() gives 0 for a number that is not whole or does not fit an int, so 2.5 and 3000000000
    // both fail the comparison. A missing count is refused too.
    if (!failures.isDouble() || failures.toDouble() < 0 || failures.toDouble() != failures.toInt())
        return std::nullopt;
    State state;
    state.failures = std::min(failures.toInt(), failureCap);
    // A missing key passes and leaves `out` empty; one that is there must be a string holding a
    // whole number.
    const auto number = [&object](const char *key, std::optional<qint64> &out) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return true;
        bool ok = false;
        out = value.toString().toLongLong(&ok);
        return value.isString() && ok;
    };
    std::optional<qint64> bootMs;
    if (!number("retry_at", state.retryAt) || !number("retry_at_boot", bootMs))
        return std::nullopt;
    const QJsonValue bootId = object.value(QStringLiteral("boot_id"));
    // A time since the start needs a non-empty boot id beside it, and a boot id text needs its
    // time.
    if (bootMs.has_value() != bootId.isString() || (bootId.isString() && bootId.toString().isEmpty()))
        return std::nullopt;
    if (bootMs)
        state.retryAtBoot = BootInstant{bootId.toString(), *bootMs};
    return state;
}

std::optional<PinThrottle::State> PinThrottle::loadPreferences()
{
    const Field<qint64> failures = readNumber(m_secure, failuresKey);
    const Field<qint64> retryAt = readNumber(m_secure, retryAtKey);
    const Field<QString> boot = readText(m_secure, retryAtBootKey);
    if (!failures.sound || failures.value.value_or(0) < 0 || !retryAt.sound || !boot.sound)
        return std::nullopt;
    State state;
    // Capped while still 64 bits wide: a stored 5000000000 becomes 1000 instead of being cut to
    // some other int.
    state.failures = static_cast<int>(std::min<qint64>(failures.value.value_or(0), failureCap));
    state.retryAt = retryAt.value;
    if (boot.value) {
        state.retryAtBoot = bootFromText(*boot.value);
        if (!state.retryAtBoot)
            return std::nullopt;
    }
    return state;
}

std::optional<PinThrottle::State> PinThrottle::loadCopy()
{
    // An empty state means nothing is stored, whether no copy is in use or it holds no text;
    // nullopt is kept for a copy that fails to load or parse.
    if (!m_copy)
        return State{};
    try {
        const std::optional<QString> text = m_copy->load();
        return text ? fromText(*text) : std::optional<State>(State{});
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

qint64 PinThrottle::remainingOf(const State &state) const
{
    // The count alone sets the upper bound. A passed deadline is raised to 0, while a waiting
    // count without any deadline waits in full.
    const qint64 wait = waitAfter(state.failures);
    if (wait == 0)
        return 0;
    // Within one start of the computer its own clock decides; after a restart of
    // the computer only the wall clock is left. More than the count allows: the wall
    // clock went back, and the wait starts again from now rather than lasting until
    // the old time comes round.
    return std::clamp<qint64>(rawRemaining(state, m_clock).value_or(wait), 0, wait);
}

PinThrottle::State PinThrottle::waitingFromNow(int failures, qint64 ms) const
{
    State state{failures, m_clock.nowMs() + ms, std::nullopt};
    if (const std::optional<BootInstant> boot = m_clock.sinceBoot())
        state.retryAtBoot = BootInstant{boot->bootId, boot->ms + ms};
    return state;
}

PinThrottle::State PinThrottle::current()
{
    const std::optional<State> prefs = loadPreferences();
    const std::optional<State> copy = loadCopy();
    if (!prefs || !copy) {
        qCWarning(lcApp) << "The count of wrong PINs could not be read; the next PIN waits the longest wait";
        // The count is raised as well as the deadline, because remainingOf bounds the time left by
        // what the count allows. A higher count from the readable place is kept.
        const int failures = std::max({longestWaitFailures, prefs ? prefs->failures : 0, copy ? copy->failures : 0});
        // Saved so that the next call can read it and the wait runs down, rather than starting
        // over at each call.
        State state = waitingFromNow(failures, longestWaitMs);
        (void)save(state);
        return state;
    }
    const int failures = std::max(prefs->failures, copy->failures);
    // Each place is measured against its own count before the longer wait wins: with the
    // preferences removed and 20 s left in the copy, 20 s remain.
    const qint64 remaining = std::max(remainingOf(*prefs), remainingOf(*copy));
    // The deadlines are set to now rather than left out, since a waiting count without one would
    // be read as a full wait.
    if (remaining == 0)
        return waitingFromNow(failures, 0);
    State state = waitingFromNow(failures, remaining);
    // A copy that tells less, or keeps no time on the computer's own clock yet, is
    // brought in step; one already in step is not written again.
    const auto inStep = [&](const State &stored) {
        const bool bootKnown = m_clock.sinceBoot().has_value();
        // After a restart of the computer the stored boot id no longer matches, so the deadline is
        // saved again on the new start's clock.
        const bool hasBoot = stored.retryAtBoot && state.retryAtBoot
            && stored.retryAtBoot->bootId == state.retryAtBoot->bootId;
        // Compares the unbounded time on purpose: a deadline two hours off with only 30 s allowed
        // must be rewritten, or each read would bound it to 30 s again and the wait would not run
        // down.
        return stored.failures == failures && (hasBoot || !bootKnown)
            && rawRemaining(stored, m_clock) == remaining;
    };
    if (!inStep(*prefs) || (m_copy && !inStep(*copy)))
        (void)save(state);
    return state;
}

bool PinThrottle::save(const State &state)
{
    bool saved = m_secure.write(QString::fromLatin1(failuresKey), QString::number(state.failures));
    // The earlier result comes last in each `&&`, so a failed write does not keep the remaining
    // ones from being tried.
    saved = writeOrRemove(m_secure, retryAtKey,
                          state.retryAt ? std::optional(QString::number(*state.retryAt)) : std::nullopt)
        && saved;
    saved = writeOrRemove(m_secure, retryAtBootKey,
                          state.retryAtBoot ? std::optional(bootToText(*state.retryAtBoot)) : std::nullopt)
        && saved;
    if (m_copy)
        saved = m_copy->save(toText(state)) && saved;
    if (!saved)
        qCWarning(lcApp) << "Could not save the count of wrong PINs";
    return saved;
}

qint64 PinThrottle::remainingMs()
{
    // Asking can also write, as current() brings the stored places in step.
    return remainingOf(current());
}

void PinThrottle::recordFailure()
{
    // Builds on the higher count of both places, so a place that lags behind does not lower it.
    const int count = std::min(current().failures + 1, failureCap);
    // Below the threshold the state has no deadlines, and saving it removes old ones. From the
    // threshold on, each failure starts its full wait from now.
    const qint64 wait = waitAfter(count);
    (void)save(wait > 0 ? waitingFromNow(count, wait) : State{count, std::nullopt, std::nullopt});
}

void PinThrottle::reset()
{
    bool removed = m_secure.remove(QString::fromLatin1(failuresKey));
    removed = m_secure.remove(QString::fromLatin1(retryAtKey)) && removed;
    removed = m_secure.remove(QString::fromLatin1(retryAtBootKey)) && removed;
    // The copy has to go as well, or its higher count would win again at the next current().
    if (m_copy)
        removed = m_copy->clear() && removed;
    if (!removed)
        qCWarning(lcApp) << "Could not clear the count of wrong PINs";
}
