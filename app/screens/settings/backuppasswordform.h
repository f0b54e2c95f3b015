#pragma once

#include <QObject>
#include <QString>

class BackupService;

// The "Backup password" dialog's state: the new password asked twice, its strength
// as the user types, the checks, and whether the new key is being made. A good
// password goes to the backup service, which makes a new slot for it; the dialog
// closes when that is done.
class BackupPasswordForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupPasswordForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(QString passwordLabel READ passwordLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString saveText READ saveText CONSTANT)
    Q_PROPERTY(double strength READ strength NOTIFY changed)
    Q_PROPERTY(QString strengthLabel READ strengthLabel NOTIFY changed)
    Q_PROPERTY(QString strengthTone READ strengthTone NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit BackupPasswordForm(BackupService &backups, QObject *parent = nullptr);

    [[nodiscard]] static QString title() { return QStringLiteral("Backup password"); }
    [[nodiscard]] static QString intro()
    {
        return QStringLiteral("Every automatic backup is encrypted with this password. It is not stored: without "
                              "it a backup cannot be opened, here or in another app.");
    }
    [[nodiscard]] static QString passwordLabel() { return QStringLiteral("Password"); }
    [[nodiscard]] static QString confirmLabel() { return QStringLiteral("Confirm password"); }
    [[nodiscard]] static QString cancelText() { return QStringLiteral("Cancel"); }
    [[nodiscard]] static QString saveText() { return QStringLiteral("Save"); }

    [[nodiscard]] double strength() const { return m_strength; }
    [[nodiscard]] QString strengthLabel() const { return m_strengthLabel; }
    [[nodiscard]] QString strengthTone() const { return m_strengthTone; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }

    // The first field as the user types: the meter follows it.
    Q_INVOKABLE void setPasswordText(const QString &password);
    // Save, with what the two fields hold.
    Q_INVOKABLE void submit(const QString &password, const QString &confirmation);

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void showError(QString error);

    BackupService &m_backups;
    double m_strength = 0;
    QString m_strengthLabel;
    QString m_strengthTone;
    QString m_error;
    bool m_busy = false;
};
