/*
 * Backs the rating dialog: it is filled once from a start record, then moves between a read-only
 * preview and an editable form. The start record is not changed after construction, so the preview
 * texts stay fixed while the inputs, mode, busy flags and error vary. Submitting and deleting run
 * as coroutines that share one busy state, which blocks edits and further actions while either
 * waits for the service. A failure clears that state and leaves an error for a retry; a success
 * shows a message and asks the dialog to close.
 */
#include "screens/settings/settingsrating.h"

#include "platform/dialoghost.h"
#include "platform/messenger.h"
#include "platform/urllauncher.h"
#include "web/appratingtexts.h"
#include "web/siteconfig.h"

#include <QPointer>
#include <QUrl>

SettingsRatingForm::SettingsRatingForm(AppRatingService &service, Messenger &messenger, UrlLauncher &urls,
                                       DialogHost &dialogs, SettingsRatingStart start, Clipboard *clipboard,
                                       QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_messenger(messenger)
    , m_urls(urls)
    , m_dialogs(dialogs)
    , m_start(std::move(start))
    , m_pageAddress(clipboard)
{
    // Reads m_start, not `start`, because the parameter was already moved from in the initializer
    // list.
    m_displayName = AppRatingTexts::formDisplayName(m_start.existing, m_start.knownName).left(maxDisplayNameLength);
    if (m_start.existing) {
        m_comment = m_start.existing->comment;
        m_suggestion = m_start.existing->suggestion;
    }
    m_stars = AppRatingTexts::formStars(m_start.existing);
    // An existing review opens in the preview and a first rating opens straight in the form. Only
    // edit() switches from the preview to the form, and nothing switches back.
    m_formMode = !m_start.existing;
}

QString SettingsRatingForm::intro() const
{
    return hasExisting() ? QStringLiteral("Edit or delete your rating for this platform only. Your other platform "
                                          "reviews stay on the same account record.")
                         : QStringLiteral("Rate this platform build and leave a comment or suggestion for the public "
                                          "Corvantix ratings page.");
}

QString SettingsRatingForm::summaryLine() const
{
    // Checked first because the summary is dereferenced below. The label does not need a review:
    // without one it is derived from the platform slug.
    if (!m_start.summary)
        return {};
    const QString label = m_start.existing ? m_start.existing->platformDisplay
                                           : AppRatingTexts::platformLabelFromSlug(m_start.platform);
    return AppRatingTexts::summaryLine(label, *m_start.summary);
}

QString SettingsRatingForm::primaryLabel() const
{
    if (!m_formMode)
        return QStringLiteral("Edit");
    return hasExisting() ? QStringLiteral("Save Edit") : QStringLiteral("Submit");
}

QString SettingsRatingForm::closeLabel() const
{
    return m_formMode ? QStringLiteral("Cancel") : QStringLiteral("Close");
}

QVariantList SettingsRatingForm::previewLines() const
{
    if (!m_start.existing)
        return {};
    const AppRating &rating = *m_start.existing;
    // The keys "label" and "value" are what the view reads from each map, so renaming them here
    // means renaming them there.
    const auto line = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    return {line(QStringLiteral("Name"), rating.displayName),
            line(QStringLiteral("Platform"), rating.platformDisplay),
            line(QStringLiteral("Original date"), AppRatingTexts::formatRatingDate(rating.createdAt)),
            line(QStringLiteral("Last edited"), AppRatingTexts::formatRatingDate(rating.updatedAt))};
}

QString SettingsRatingForm::replyText() const
{
    return m_start.existing ? m_start.existing->adminReply : QString();
}

QString SettingsRatingForm::replyWhen() const
{
    // An empty reply text counts as no reply, even if a reply date is present. With a text but no
    // date, the line says only that a reply is available.
    if (!m_start.existing || m_start.existing->adminReply.isEmpty())
        return {};
    if (!m_start.existing->adminRepliedAt)
        return QStringLiteral("Reply available for this platform");
    return QStringLiteral("Replied on ") + AppRatingTexts::formatRatingDate(m_start.existing->adminRepliedAt);
}

QString SettingsRatingForm::previewComment() const
{
    return m_start.existing ? m_start.existing->comment : QString();
}

QString SettingsRatingForm::previewSuggestion() const
{
    return m_start.existing ? m_start.existing->suggestion : QString();
}

void SettingsRatingForm::setDisplayName(const QString &text)
{
    // Capped before the comparison, so the stored name never exceeds the limit. For example, 85
    // characters whose first 80 equal the stored name count as no change and emit nothing.
    const QString capped = text.left(maxDisplayNameLength);
    if (busy() || capped == m_displayName)
        return;
    m_displayName = capped;
    Q_EMIT inputsChanged();
}

void SettingsRatingForm::setComment(const QString &text)
{
    if (busy() || text == m_comment)
        return;
    m_comment = text;
    Q_EMIT inputsChanged();
}

void SettingsRatingForm::setSuggestion(const QString &text)
{
    if (busy() || text == m_suggestion)
        return;
    m_suggestion = text;
    Q_EMIT inputsChanged();
}

void SettingsRatingForm::setStars(int stars)
{
    // Out-of-range values are dropped, not clamped: 0 or 6 leaves the current stars as they are.
    // Stars therefore cannot be reset to none from the view.
    if (busy() || stars < 1 || stars > 5)
        return;
    m_stars = stars;
    Q_EMIT inputsChanged();
    // Removes a message such as the one asking for stars. It emits stateChanged() only if an error
    // was actually set.
    setError({});
}

void SettingsRatingForm::setError(QString text)
{
    if (text == m_error)
        return;
    m_error = std::move(text);
    Q_EMIT stateChanged();
}

void SettingsRatingForm::edit()
{
    if (busy())
        return;
    m_formMode = true;
    // Cleared directly instead of through setError(), so that one stateChanged() covers both the
    // mode and the error.
    m_error.clear();
    Q_EMIT stateChanged();
}

void SettingsRatingForm::submit()
{
    // The form-mode check keeps the preview from sending anything. The flow runs synchronously up
    // to its first suspension, so the busy flag is normally set before control returns here and a
    // second tap is ignored.
    if (!busy() && m_formMode)
        QCoro::connect(submitFlow(), this, [] {});
}

void SettingsRatingForm::remove()
{
    // deleteFlow() dereferences the existing review without checking, so hasExisting() must hold
    // before it is started.
    if (!busy() && hasExisting())
        QCoro::connect(deleteFlow(), this, [] {});
}

void SettingsRatingForm::viewRatings()
{
    if (busy())
        return;
    const QUrl page(SiteConfig::rateAppUrl());
    if (m_urls.openUrl(page)) {
        // Withdraws an address offered by an earlier failed attempt, since the browser has now
        // opened the page.
        m_pageAddress.clear();
        return;
    }
    setError(QStringLiteral("Could not open the ratings page."));
    m_pageAddress.offer(QStringLiteral("Open this address in a browser to see the ratings:"), page.toString());
}

QCoro::Task<> SettingsRatingForm::submitFlow()
{
    const QString comment = m_comment.trimmed();
    const QString suggestion = m_suggestion.trimmed();
    // Checks the trimmed texts, so the check sees the same values that are sent. Both validation
    // exits come before the busy flag is set and leave the form editable.
    if (!AppRatingTexts::hasContent(comment, suggestion)) {
        setError(QString::fromLatin1(AppRatingTexts::contentRequired));
        co_return;
    }
    if (m_stars < 1) {
        setError(QString::fromLatin1(AppRatingTexts::starsRequired));
        co_return;
    }
    // Set before the first co_await so that the setters and other actions are blocked while the
    // request is pending.
    m_submitting = true;
    m_error.clear();
    Q_EMIT stateChanged();

    AppRatingSubmission submission;
    submission.reviewerKey = m_start.reviewerKey;
    submission.platform = m_start.platform;
    submission.displayName = m_displayName.trimmed();
    submission.stars = m_stars;
    submission.comment = comment;
    submission.suggestion = suggestion;
    submission.appVersion = m_start.appVersion;
    submission.buildNumber = m_start.buildNumber;
    submission.deviceLabel = m_start.deviceLabel;
    submission.accountUserId = m_start.accountUserId;
    submission.accountEmail = m_start.accountEmail;
    submission.accountUsername = m_start.accountUsername;
    // Picks the wording of the success message: a first review is thanked for, an edited one is
    // reported as updated.
    const bool wasNew = !hasExisting();

    // The form can be destroyed while the request is pending, and the coroutine may still resume.
    // No member may be touched after the co_await until this pointer has been checked.
    QPointer self(this);
    bool sent = false;
    try {
        // Only AppRatingError is turned into the retry message; any other exception leaves the
        // coroutine. The failure is handled after the try block, so the check that the form still
        // exists comes first.
        auto request = m_service.submitRating(std::move(submission));
        (void)co_await std::move(request);
        sent = true;
    } catch (const AppRatingError &) {
    }
    if (!self)
        co_return;
    if (!sent) {
        m_submitting = false;
        m_error = QStringLiteral("Could not submit right now. Please try again.");
        Q_EMIT stateChanged();
        co_return;
    }
    m_messenger.show(Message::lasting(Message::Kind::Success, wasNew ? QStringLiteral("Thanks for the review!")
                                                                     : QStringLiteral("Your review was updated.")));
    // m_submitting stays true on this path, so the form accepts no further input or second submit
    // while the dialog closes.
    Q_EMIT closeRequested();
}

QCoro::Task<> SettingsRatingForm::deleteFlow()
{
    ConfirmRequest question;
    question.title = QStringLiteral("Delete review?");
    question.text = QStringLiteral("This removes only your ") + m_start.existing->platformDisplay
                    + QStringLiteral(" review. Reviews from your other platforms stay intact.");
    question.confirmLabel = QStringLiteral("Delete");
    question.confirmTone = QStringLiteral("danger");
    question.cornerRadius = 18;
    // Guards two suspensions in this flow, the confirmation and the delete request; each is
    // followed by its own check.
    QPointer self(this);
    const bool confirmed = co_await m_dialogs.confirm(std::move(question));
    // The busy flag is not set while the question is open, so another submit or delete may have
    // started meanwhile. Checking busy() again keeps the two from overlapping.
    if (!self || !confirmed || busy())
        co_return;

    m_deleting = true;
    m_error.clear();
    Q_EMIT stateChanged();
    // Holds three outcomes: empty when the request failed, true when a review was deleted, and
    // false when the service found none. An empty value allows a retry, while both true and false
    // close the dialog.
    std::optional<bool> deleted;
    try {
        // Identifies the review by platform and reviewer key, the same pair that submitFlow()
        // sends, which is why reviews from other platforms are unaffected.
        auto request = m_service.deleteRating(m_start.platform, m_start.reviewerKey);
        deleted = co_await std::move(request);
    } catch (const AppRatingError &) {
    }
    if (!self)
        co_return;
    if (!deleted) {
        m_deleting = false;
        m_error = QStringLiteral("Could not delete right now. Please try again.");
        Q_EMIT stateChanged();
        co_return;
    }
    m_messenger.show(*deleted ? Message::lasting(Message::Kind::Warning, QStringLiteral("Your review for this platform was deleted."))
                              : Message::lasting(Message::Kind::Primary, QStringLiteral("No review was found for this platform.")));
    Q_EMIT closeRequested();
}
