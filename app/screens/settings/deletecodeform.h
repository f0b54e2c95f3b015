#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The "Confirm Deletion" dialog's state: its texts, the busy flag while the code is
// checked, and the check itself. The view calls submit() and closes with the answer
// of the `answered` signal; a code that is not 6 characters after trimming calls
// `onInvalid` and leaves the dialog open.
class DeleteCodeForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeleteCodeForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString acceptText READ acceptText CONSTANT)
    Q_PROPERTY(bool verifying READ verifying NOTIFY verifyingChanged)

public:
    using Verifier = std::function<QCoro::Task<bool>(QString code)>;

    DeleteCodeForm(Verifier verify, std::function<void()> onInvalid, QObject *parent = nullptr);

    static constexpr int codeLength = 6;

    [[nodiscard]] static QString title() { return QStringLiteral("Confirm Deletion"); }
    [[nodiscard]] static QString text()
    {
        return QStringLiteral("A 6-digit verification code was sent to your email. Enter it to permanently "
                              "delete ALL accounts everywhere.");
    }
    [[nodiscard]] static QString hint() { return QStringLiteral("000000"); }
    [[nodiscard]] static QString cancelText() { return QStringLiteral("Cancel"); }
    [[nodiscard]] static QString acceptText() { return QStringLiteral("Delete Everything"); }
    [[nodiscard]] bool verifying() const { return m_verifying; }

    // Starts submitFlow; its answer, when there is one, comes as `answered`.
    Q_INVOKABLE void submit(const QString &input);
    // Absent when the code is refused before asking (the dialog stays); otherwise
    // what the service said about the trimmed code.
    QCoro::Task<std::optional<bool>> submitFlow(QString input);

Q_SIGNALS:
    void verifyingChanged();
    void answered(bool verified);

private:
    Verifier m_verify;
    std::function<void()> m_onInvalid;
    bool m_verifying = false;
};
