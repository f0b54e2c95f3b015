#pragma once

#include "web/appratingservice.h"
#include "widgets/copyableaddress.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Clipboard;
class DialogHost;
class Messenger;
class UrlLauncher;

// What the rating dialog starts from: who rates, the review found and the platform's
// summary (each absent when the lookup failed or found none), and what a submit
// sends along.
struct SettingsRatingStart
{
    QString reviewerKey;
    QString platform;
    std::optional<AppRating> existing;
    std::optional<AppRatingSummary> summary;
    QString knownName;
    QString appVersion;
    QString buildNumber;
    QString deviceLabel;
    QString accountUserId;
    QString accountEmail;
    QString accountUsername;
};

// The rating dialog's state and steps: the summary card, the read-only view of an
// existing review, the form (display name, stars, comment, suggestion), submit,
// edit and delete. The dialog closes when closeRequested() comes.
class SettingsRatingForm final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the rating flow")
    Q_DISABLE_COPY_MOVE(SettingsRatingForm)

    Q_PROPERTY(bool formMode READ formMode NOTIFY stateChanged)
    Q_PROPERTY(bool hasExisting READ hasExisting CONSTANT)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(QString summaryLine READ summaryLine CONSTANT)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY inputsChanged)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY inputsChanged)
    Q_PROPERTY(QString suggestion READ suggestion WRITE setSuggestion NOTIFY inputsChanged)
    Q_PROPERTY(int stars READ stars WRITE setStars NOTIFY inputsChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY stateChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY stateChanged)
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY stateChanged)
    // The read-only view of the existing review; empty without one.
    Q_PROPERTY(int previewStars READ previewStars CONSTANT)
    Q_PROPERTY(QVariantList previewLines READ previewLines CONSTANT)
    Q_PROPERTY(QString replyText READ replyText CONSTANT)
    Q_PROPERTY(QString replyWhen READ replyWhen CONSTANT)
    Q_PROPERTY(QString previewComment READ previewComment CONSTANT)
    Q_PROPERTY(QString previewSuggestion READ previewSuggestion CONSTANT)
    // The ratings page's address to copy when no browser opened it.
    Q_PROPERTY(CopyableAddress *pageAddress READ pageAddress CONSTANT)

public:
    static constexpr int maxDisplayNameLength = 80;

    // Without a clipboard the ratings page's address is only selectable.
    SettingsRatingForm(AppRatingService &service, Messenger &messenger, UrlLauncher &urls, DialogHost &dialogs,
                       SettingsRatingStart start, Clipboard *clipboard = nullptr, QObject *parent = nullptr);

    [[nodiscard]] bool formMode() const { return m_formMode; }
    [[nodiscard]] bool hasExisting() const { return m_start.existing.has_value(); }
    [[nodiscard]] QString intro() const;
    // Empty when there is no summary.
    [[nodiscard]] QString summaryLine() const;
    [[nodiscard]] QString displayName() const { return m_displayName; }
    [[nodiscard]] QString comment() const { return m_comment; }
    [[nodiscard]] QString suggestion() const { return m_suggestion; }
    [[nodiscard]] int stars() const { return m_stars; }
    [[nodiscard]] bool submitting() const { return m_submitting; }
    [[nodiscard]] bool deleting() const { return m_deleting; }
    [[nodiscard]] QString error() const { return m_error; }
    // "Submit", "Save Edit" or, in the read-only view, "Edit".
    [[nodiscard]] QString primaryLabel() const;
    // "Close" in the read-only view, where nothing is there to cancel; else "Cancel".
    [[nodiscard]] QString closeLabel() const;
    // The existing review (read-only view).
    [[nodiscard]] const std::optional<AppRating> &existing() const { return m_start.existing; }
    // Its stars as given (the strip fills none for 0 and all for 9).
    [[nodiscard]] int previewStars() const { return m_start.existing ? m_start.existing->stars : 0; }
    // {label, value} for "Name", "Platform", "Original date" and "Last edited".
    [[nodiscard]] QVariantList previewLines() const;
    [[nodiscard]] QString replyText() const;
    // "Replied on 2025-01-07 18:04", or "Reply available for this platform".
    [[nodiscard]] QString replyWhen() const;
    [[nodiscard]] QString previewComment() const;
    [[nodiscard]] QString previewSuggestion() const;
    [[nodiscard]] CopyableAddress *pageAddress() { return &m_pageAddress; }

    // Ignored while a submit or a delete runs.
    void setDisplayName(const QString &text);
    void setComment(const QString &text);
    void setSuggestion(const QString &text);
    // A star tapped: 1..5; clears the error. A first rating starts with none, and
    // Submit asks for one.
    void setStars(int stars);

    // Intents of the view.
    Q_INVOKABLE void edit();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void viewRatings();

    QCoro::Task<> submitFlow();
    QCoro::Task<> deleteFlow();

Q_SIGNALS:
    void stateChanged();
    void inputsChanged();
    // The dialog closes (after a submit or a delete went through).
    void closeRequested();

private:
    [[nodiscard]] bool busy() const { return m_submitting || m_deleting; }
    void setError(QString text);

    AppRatingService &m_service;
    Messenger &m_messenger;
    UrlLauncher &m_urls;
    DialogHost &m_dialogs;
    SettingsRatingStart m_start;
    QString m_displayName;
    QString m_comment;
    QString m_suggestion;
    int m_stars = 0;
    bool m_formMode = true;
    bool m_submitting = false;
    bool m_deleting = false;
    QString m_error;
    CopyableAddress m_pageAddress;
};
