#pragma once

#include "platform/filepicker.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class PendingAnswer;

// The file picker of the desktop build: hands each pick to the file picker item of
// the main window (a platform file dialog) and resumes the waiting flow with the
// local path the item reports for its id, or with nothing.
// Not final: Qt 6.4's QML registration derives from a default-constructible type.
class QmlFilePicker : public QObject, public FilePicker
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    Q_DISABLE_COPY_MOVE(QmlFilePicker)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)
    // Where the dialogs start: the user's home folder, not the folder the app was started from.
    Q_PROPERTY(QUrl startFolder READ startFolder CONSTANT)

public:
    explicit QmlFilePicker(QObject *parent = nullptr);
    // Settles every pick still open with nothing, so no flow waits forever.
    ~QmlFilePicker() override;

    QCoro::Task<std::optional<QString>> pickFile(FilePickRequest request) override;

    // The chosen file of pick `id`; an empty or non-local URL means nothing chosen.
    // An unknown or already settled id is ignored.
    Q_INVOKABLE void settle(int id, const QUrl &chosen);
    // Settles every open pick with nothing.
    Q_INVOKABLE void cancelAll();

    [[nodiscard]] int pendingCount() const { return static_cast<int>(m_pending.size()); }
    [[nodiscard]] static QUrl startFolder();

Q_SIGNALS:
    // The views open a file dialog with this title, these name filters
    // ("Images (*.png *.jpg)") and confirm label, and settle `id` when it closes.
    // With `save` the dialog asks for a file to write, `suggestedName` filled in;
    // with `folder` it asks for a folder.
    void requested(int id, const QString &title, const QStringList &nameFilters, const QString &acceptLabel,
                   bool save, const QString &suggestedName, bool folder);
    // Pick `id` is over: its dialog closes if it is still open.
    void settled(int id);
    void pendingCountChanged();

private:
    QHash<int, QPointer<PendingAnswer>> m_pending;
    int m_nextId = 0;
};
