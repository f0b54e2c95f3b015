#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class BiometricService;

// The PIN dialogs' state: texts, error lines and validation live here; the views
// only draw them and call submit(), closing with true when it returns true. A form
// whose flow owner is gone refuses every submit, so it never reaches a service that
// may have gone with that owner.

// The "Enter PIN" dialog: checks the typed PIN against the stored one. After too
// many wrong PINs its error line counts down the wait and Unlock is off.
class EnterPinForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnterPinForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString pinHint READ pinHint CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString acceptText READ acceptText CONSTANT)
    Q_PROPERTY(QString pinError READ pinError NOTIFY errorsChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY errorsChanged)

public:
    // Shows a wait that is already running (e.g. from before a restart) at once.
    EnterPinForm(BiometricService &biometric, QPointer<QObject> context, QObject *parent = nullptr);

    [[nodiscard]] QString title() const { return QStringLiteral("Enter PIN"); }
    [[nodiscard]] QString pinHint() const { return QStringLiteral("Enter your 4-6 digit PIN"); }
    [[nodiscard]] QString cancelText() const { return QStringLiteral("Cancel"); }
    [[nodiscard]] QString acceptText() const { return QStringLiteral("Unlock"); }
    [[nodiscard]] QString pinError() const { return m_pinError; }
    [[nodiscard]] bool waiting() const { return m_waiting; }

    // True when the trimmed PIN matches; otherwise "Invalid PIN" shows, or the time
    // left when a wait runs (a try during a wait is not checked and not counted).
    Q_INVOKABLE bool submit(const QString &pin);
    // Re-reads the time left; a timer calls it every second while a wait runs.
    void refreshWait();

Q_SIGNALS:
    void errorsChanged();

private:
    // The time left while a wait runs, else `otherwise`, on the error line.
    void showWait(qint64 remainingMs, const QString &otherwise);

    BiometricService &m_biometric;
    QPointer<QObject> m_context;
    QString m_pinError;
    bool m_waiting = false;
    QTimer m_ticker;
};

// The create-a-PIN dialog shown when the system offers no verification: no way out
// but a valid PIN.
class CreatePinForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreatePinForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString pinHint READ pinHint CONSTANT)
    Q_PROPERTY(QString confirmHint READ confirmHint CONSTANT)
    Q_PROPERTY(QString acceptText READ acceptText CONSTANT)
    Q_PROPERTY(QString newPinPattern READ newPinPattern CONSTANT)
    Q_PROPERTY(QString pinError READ pinError NOTIFY errorsChanged)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY errorsChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY errorsChanged)

public:
    CreatePinForm(BiometricService &biometric, QPointer<QObject> context, QObject *parent = nullptr);

    [[nodiscard]] QString title() const { return QStringLiteral("Set your Corvantix PIN"); }
    [[nodiscard]] QString text() const;
    [[nodiscard]] QString pinHint() const { return QStringLiteral("Enter 4-6 digit PIN"); }
    [[nodiscard]] QString confirmHint() const { return QStringLiteral("Confirm PIN"); }
    [[nodiscard]] QString acceptText() const { return QStringLiteral("Save PIN"); }
    // What the new PIN's fields let through as typed.
    [[nodiscard]] static QString newPinPattern() { return QStringLiteral("[0-9]{0,6}"); }
    [[nodiscard]] QString pinError() const { return m_pinError; }
    [[nodiscard]] QString confirmError() const { return m_confirmError; }
    [[nodiscard]] QString saveError() const { return m_saveError; }

    // Trims both texts, sets both error lines, stores the PIN when they are valid
    // (4 to 6 digits, twice the same). False, with saveError set, when the PIN could
    // not be stored.
    Q_INVOKABLE bool submit(const QString &pin, const QString &confirm);
    // The fields' texts as they change: clears the error lines they fixed.
    Q_INVOKABLE void edited(const QString &pin, const QString &confirm);

Q_SIGNALS:
    void errorsChanged();

private:
    BiometricService &m_biometric;
    QPointer<QObject> m_context;
    QString m_pinError;
    QString m_confirmError;
    QString m_saveError;
};

// The settings' set-or-change-PIN dialog; asks for the current PIN when one exists.
class ChangePinForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChangePinForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(bool showCurrent READ showCurrent CONSTANT)
    Q_PROPERTY(QString currentHint READ currentHint CONSTANT)
    Q_PROPERTY(QString pinHint READ pinHint CONSTANT)
    Q_PROPERTY(QString confirmHint READ confirmHint CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString acceptText READ acceptText CONSTANT)
    Q_PROPERTY(QString newPinPattern READ newPinPattern CONSTANT)
    Q_PROPERTY(QString currentError READ currentError NOTIFY errorsChanged)
    Q_PROPERTY(QString pinError READ pinError NOTIFY errorsChanged)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY errorsChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY errorsChanged)

public:
    ChangePinForm(BiometricService &biometric, bool hasPin, QPointer<QObject> context, QObject *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool showCurrent() const { return m_hasPin; }
    [[nodiscard]] QString currentHint() const { return QStringLiteral("Current PIN"); }
    [[nodiscard]] QString pinHint() const { return QStringLiteral("New PIN"); }
    [[nodiscard]] QString confirmHint() const { return QStringLiteral("Confirm PIN"); }
    [[nodiscard]] QString cancelText() const { return QStringLiteral("Cancel"); }
    [[nodiscard]] QString acceptText() const { return QStringLiteral("Save PIN"); }
    [[nodiscard]] static QString newPinPattern() { return CreatePinForm::newPinPattern(); }
    [[nodiscard]] QString currentError() const { return m_currentError; }
    [[nodiscard]] QString pinError() const { return m_pinError; }
    [[nodiscard]] QString confirmError() const { return m_confirmError; }
    [[nodiscard]] QString saveError() const { return m_saveError; }

    // Trims the texts, checks the current PIN (when one exists; a try like one in
    // "Enter PIN", so it counts and waits the same), sets all three error lines,
    // stores the new PIN (4 to 6 digits) when everything holds. `current` is ignored
    // without a PIN. False, with saveError set, when the new PIN could not be stored.
    Q_INVOKABLE bool submit(const QString &current, const QString &pin, const QString &confirm);
    // The fields' texts as they change: clears the error lines they fixed.
    Q_INVOKABLE void edited(const QString &current, const QString &pin, const QString &confirm);

Q_SIGNALS:
    void errorsChanged();

private:
    BiometricService &m_biometric;
    bool m_hasPin;
    QPointer<QObject> m_context;
    QString m_currentError;
    // The current PIN last refused (trimmed), while its line says so.
    std::optional<QString> m_wrongCurrent;
    QString m_pinError;
    QString m_confirmError;
    QString m_saveError;
};
