#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// The "Export Accounts" dialog's state: the chosen format, the password of an
// encrypted backup and its checks, the warning of an unencrypted one, and whether
// the export runs. The export itself is the settings screen's (`save`), which
// closes the dialog with close() once the file is written.
class ExportAccountsForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportAccountsForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList formatNames READ formatNames CONSTANT)
    Q_PROPERTY(QString passwordLabel READ passwordLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(QString warningText READ warningText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString exportText READ exportText CONSTANT)
    Q_PROPERTY(int format READ formatIndex WRITE setFormatIndex NOTIFY changed)
    Q_PROPERTY(bool encrypted READ encrypted NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)

public:
    // In the order the dialog offers them.
    enum class Format { EncryptedBackup, AegisJson, LinkList };

    using Saver = std::function<QCoro::Task<>(ExportAccountsForm *form)>;

    ExportAccountsForm(Saver save, QObject *parent = nullptr);

    static constexpr qsizetype minPasswordLength = 8;

    [[nodiscard]] static QString title() { return QStringLiteral("Export Accounts"); }
    [[nodiscard]] static QStringList formatNames();
    [[nodiscard]] static QString passwordLabel() { return QStringLiteral("Password"); }
    [[nodiscard]] static QString confirmLabel() { return QStringLiteral("Confirm password"); }
    [[nodiscard]] static QString warningText()
    {
        return QStringLiteral("This file will hold your secrets unencrypted. Anyone who gets it can make your "
                              "codes. Keep it safe and delete it when done.");
    }
    [[nodiscard]] static QString cancelText() { return QStringLiteral("Cancel"); }
    [[nodiscard]] static QString exportText() { return QStringLiteral("Export"); }

    [[nodiscard]] Format format() const { return m_format; }
    [[nodiscard]] int formatIndex() const { return static_cast<int>(m_format); }
    void setFormatIndex(int index);
    [[nodiscard]] bool encrypted() const { return m_format == Format::EncryptedBackup; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool canCancel() const { return !m_busy; }
    [[nodiscard]] bool isOpen() const { return m_open; }
    // The checked password of an encrypted backup while the export runs.
    [[nodiscard]] QString password() const { return m_password; }

    // The view's Export, with what the two password fields hold.
    Q_INVOKABLE void submit(const QString &password, const QString &confirmation);
    // The flow behind it; tests await it.
    QCoro::Task<> submitFlow(QString password, QString confirmation);

    // Shows `error` in red; the dialog stays open.
    void showError(QString error);
    // Shows that the file is being made and written.
    void setBusy(bool busy);
    // Closes the dialog (the export is done).
    void close();
    // The dialog has closed, by whatever way.
    void markClosed() { m_open = false; }

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    Saver m_save;
    Format m_format = Format::EncryptedBackup;
    QString m_password;
    QString m_error;
    bool m_busy = false;
    bool m_open = true;
};
