#pragma once

#include "platform/clipboard.h"
#include "platform/dialoghost.h"
#include "platform/filepicker.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "platform/urllauncher.h"

#include <QList>
#include <QtGui/QImage>   // the tests that build the clipboard fake link Qt Gui
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QVariant>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <optional>

namespace ScriptedLeftovers {
// Fails the running test when a scripted queue still holds entries as its fake goes:
// the flow took another path than the test scripted. A test that failed already
// stopped before its dialogs or pages; one failure is enough.
inline void fail(const char *what, qsizetype left, qsizetype taken, const QString &listed = {})
{
    if (left == 0 || !QTest::currentTestFunction() || QTest::currentTestFailed())
        return;
    QString message = QStringLiteral("%1 scripted %2(s) never taken").arg(QString::number(left), QLatin1String(what));
    if (!listed.isEmpty())
        message += QStringLiteral(": ") + listed;
    message += QStringLiteral(" (%1 taken)").arg(taken);
    QTest::qFail(message.toUtf8().constData(), __FILE__, __LINE__);
}

inline QString describe(const QVariant &answer)
{
    return answer.isValid() ? answer.toString() : QStringLiteral("(dismissed)");
}

inline QString describe(const std::optional<QString> &pick)
{
    return pick.value_or(QStringLiteral("(nothing chosen)"));
}

template<typename T>
void fail(const char *what, const QQueue<T> &left, qsizetype taken)
{
    QStringList entries;
    for (const T &entry : left)
        entries.append(describe(entry));
    fail(what, left.size(), taken, entries.join(QStringLiteral(", ")));
}
} // namespace ScriptedLeftovers

// A dialog host with a queue of answers that records every request, so tests can
// check the exact texts. A request with no queued answer is a test failure, and so
// is an answer still queued when the host goes: the flow took another path than the
// test scripted.
class ScriptedDialogHost final : public DialogHost
{
public:
    ScriptedDialogHost() = default;
    Q_DISABLE_COPY_MOVE(ScriptedDialogHost)
    ~ScriptedDialogHost() override { ScriptedLeftovers::fail("dialog answer", answers, requests.size()); }

    struct Request
    {
        Ui::DialogKind kind;   // Confirm, TextInput or the open() kind
        QVariantMap args;
    };

    QQueue<QVariant> answers;   // invalid QVariant: dismissed
    QList<Request> requests;
    // Answers open() requests while no answer is queued: acts on the dialog's args
    // (e.g. submits a form the dialog was given) and returns the dialog's answer.
    std::function<QVariant(const Request &)> responder;

    QCoro::Task<bool> confirm(ConfirmRequest r) override
    {
        requests.append({Ui::DialogKind::Confirm,
                         {{"title", r.title}, {"text", r.text}, {"cancelLabel", r.cancelLabel},
                          {"confirmLabel", r.confirmLabel}, {"confirmTone", r.confirmTone},
                          {"dismissible", r.dismissible}, {"cornerRadius", r.cornerRadius}}});
        co_return next().toBool();
    }

    QCoro::Task<std::optional<QString>> askText(TextRequest r) override
    {
        requests.append({Ui::DialogKind::TextInput,
                         {{"title", r.title}, {"label", r.label}, {"hint", r.hint}, {"initialText", r.initialText}}});
        const QVariant answer = next();
        if (!answer.isValid())
            co_return std::nullopt;
        co_return answer.toString();
    }

    QCoro::Task<QVariant> open(Ui::DialogKind kind, QVariantMap args) override
    {
        requests.append({kind, args});
        if (answers.isEmpty() && responder)
            co_return responder(requests.last());
        co_return next();
    }

private:
    QVariant next()
    {
        if (answers.isEmpty()) {
            QTest::qFail("a dialog was shown that the test did not expect", __FILE__, __LINE__);
            return {};
        }
        return answers.dequeue();
    }
};

// Records pushed pages; each push returns the next scripted result at once.
class RecordingNavigator final : public Navigator
{
public:
    struct Page
    {
        Ui::Route route;
        std::shared_ptr<QObject> controller;
    };

    RecordingNavigator() = default;
    Q_DISABLE_COPY_MOVE(RecordingNavigator)
    ~RecordingNavigator() override { ScriptedLeftovers::fail("page result", results, pages.size()); }

    QQueue<QVariant> results;
    QList<Page> pages;
    int pops = 0;
    QList<QVariant> popResults;

    QCoro::Task<QVariant> push(Ui::Route route, QObject *controller) override
    {
        pages.append({route, std::shared_ptr<QObject>(controller)});
        co_return results.isEmpty() ? QVariant() : results.dequeue();
    }
    void pop(QVariant result) override
    {
        ++pops;
        popResults.append(result);
    }
    void popToRoot() override { ++pops; }
    [[nodiscard]] int depth() const override { return 0; }
};

// Records every message bar.
class RecordingMessenger final : public Messenger
{
public:
    QList<Message> shown;
    int hides = 0;
    QStringList withdrawn;   // topics, in order

    void show(Message message) override { shown.append(std::move(message)); }
    void hideCurrent() override { ++hides; }
    void withdraw(const QString &topic) override { withdrawn.append(topic); }
    [[nodiscard]] QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
};

// Records the addresses it was asked to open; answers `result`.
class RecordingUrlLauncher final : public UrlLauncher
{
public:
    QList<QUrl> opened;
    bool result = true;
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return result;
    }
};

// Records what was put on the clipboard; reads give `currentText` and `currentImage`.
class RecordingClipboard final : public Clipboard
{
public:
    QStringList texts;
    QString currentText;
    QImage currentImage;
    void setText(const QString &text) override { texts.append(text); }
    [[nodiscard]] QString text() const override { return currentText; }
    [[nodiscard]] QImage image() const override { return currentImage; }
    void clear() override
    {
        ++clears;
        currentText.clear();
    }
    int clears = 0;
};

// Answers file picks from a queue (an empty queue: nothing chosen) and records the
// requests.
class ScriptedFilePicker final : public FilePicker
{
public:
    ScriptedFilePicker() = default;
    Q_DISABLE_COPY_MOVE(ScriptedFilePicker)
    ~ScriptedFilePicker() override { ScriptedLeftovers::fail("file pick", answers, requests.size()); }

    QQueue<std::optional<QString>> answers;
    QList<FilePickRequest> requests;

    QCoro::Task<std::optional<QString>> pickFile(FilePickRequest request) override
    {
        requests.append(std::move(request));
        co_return answers.isEmpty() ? std::nullopt : answers.dequeue();
    }
};
