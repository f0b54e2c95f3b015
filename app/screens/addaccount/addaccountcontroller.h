#pragma once

#include "models/otpparameters.h"
#include "platform/messenger.h"
#include "platform/uicontext.h"
#include "screens/addaccount/qrintake.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <climits>

class AccountApiClient;
class NotificationClient;
class OTPAccount;
class ScreenCapture;
class VaultAccounts;
class VaultSync;

// The account clients that hear of a new account when the user is signed in; all
// outlive the page.
struct AddAccountClients
{
    AccountApiClient &api;
    VaultSync &vault;
    NotificationClient &notifications;
};

// The add-account page: holds the typed form, validates it when Add is pressed and
// hands it to the vault, then closes the page with true. An otpauth link pasted
// into any field, or read from a QR code (an image file, the clipboard, the
// screen), fills the form; several accounts at once are imported and the page
// closes without a result, as the home screen reloads when it is on top again.
class AddAccountController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the home screen with its services")
    Q_DISABLE_COPY_MOVE(AddAccountController)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(QString accountLabel READ accountLabel WRITE setAccountLabel NOTIFY accountLabelChanged)
    Q_PROPERTY(QString issuer READ issuer WRITE setIssuer NOTIFY issuerChanged)
    Q_PROPERTY(QString secret READ secret WRITE setSecret NOTIFY secretChanged)
    Q_PROPERTY(QString serviceError READ serviceError NOTIFY errorsChanged)
    Q_PROPERTY(QString secretError READ secretError NOTIFY errorsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The advanced section: how the codes are made.
    Q_PROPERTY(bool advancedOpen READ advancedOpen WRITE setAdvancedOpen NOTIFY advancedOpenChanged)
    Q_PROPERTY(int typeIndex READ typeIndex WRITE setTypeIndex NOTIFY parametersChanged)           // TOTP, HOTP, Steam
    Q_PROPERTY(int algorithmIndex READ algorithmIndex WRITE setAlgorithmIndex NOTIFY parametersChanged) // SHA-1, -256, -512
    Q_PROPERTY(int digits READ digits WRITE setDigits NOTIFY parametersChanged)
    Q_PROPERTY(int period READ period WRITE setPeriod NOTIFY parametersChanged)
    Q_PROPERTY(int counter READ counter WRITE setCounter NOTIFY parametersChanged)
    Q_PROPERTY(QStringList typeNames READ typeNames CONSTANT)
    Q_PROPERTY(QStringList algorithmNames READ algorithmNames CONSTANT)
    Q_PROPERTY(int minDigits READ minDigits CONSTANT)
    Q_PROPERTY(int maxDigits READ maxDigits CONSTANT)
    // Steam fixes the algorithm, digits and period; only the period of a time-based
    // type and the counter of HOTP can be set.
    Q_PROPERTY(bool shapeEditable READ shapeEditable NOTIFY parametersChanged)
    Q_PROPERTY(bool periodEditable READ periodEditable NOTIFY parametersChanged)
    Q_PROPERTY(bool counterEditable READ counterEditable NOTIFY parametersChanged)
    // The line under the QR buttons: a refused link, a code not found, export progress.
    Q_PROPERTY(QString intakeMessage READ intakeMessage NOTIFY intakeMessageChanged)
    Q_PROPERTY(bool intakeMessageIsError READ intakeMessageIsError NOTIFY intakeMessageChanged)

public:
    AddAccountController(const UiContext &ctx, VaultAccounts &accounts, AddAccountClients account,
                         ScreenCapture &screen, bool startScanning = false, QObject *parent = nullptr);
    ~AddAccountController() override;

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString service() const { return m_service; }
    [[nodiscard]] QString accountLabel() const { return m_accountLabel; }
    [[nodiscard]] QString issuer() const { return m_issuer; }
    [[nodiscard]] QString secret() const { return m_secret; }
    [[nodiscard]] QString serviceError() const { return m_serviceError; }
    [[nodiscard]] QString secretError() const { return m_secretError; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool advancedOpen() const { return m_advancedOpen; }
    [[nodiscard]] OtpParameters parameters() const { return m_parameters; }
    [[nodiscard]] int typeIndex() const { return int(m_parameters.type); }
    [[nodiscard]] int algorithmIndex() const { return int(m_parameters.algorithm); }
    [[nodiscard]] int digits() const { return m_parameters.digits; }
    [[nodiscard]] int period() const { return m_parameters.period; }
    [[nodiscard]] int counter() const { return int(qMin<qint64>(m_parameters.counter, INT_MAX)); }
    [[nodiscard]] static QStringList typeNames();
    [[nodiscard]] static QStringList algorithmNames();
    [[nodiscard]] static int minDigits() { return OtpParameters::kMinDigits; }
    [[nodiscard]] static int maxDigits() { return OtpParameters::kMaxDigits; }
    [[nodiscard]] bool shapeEditable() const { return m_parameters.type != OtpParameters::Type::Steam; }
    [[nodiscard]] bool periodEditable() const { return m_parameters.type == OtpParameters::Type::Totp; }
    [[nodiscard]] bool counterEditable() const { return m_parameters.type == OtpParameters::Type::Hotp; }
    [[nodiscard]] QString intakeMessage() const { return m_intakeMessage; }
    [[nodiscard]] bool intakeMessageIsError() const { return m_intakeMessageIsError; }

    void setService(const QString &text);
    void setAccountLabel(const QString &text);
    void setIssuer(const QString &text);
    void setSecret(const QString &text);
    void setAdvancedOpen(bool open);
    void setTypeIndex(int index);
    void setAlgorithmIndex(int index);
    void setDigits(int digits);
    void setPeriod(int seconds);
    void setCounter(int counter);
    // The whole set at once, as a link gives it.
    void setParameters(const OtpParameters &parameters);

    // An image dropped on the home screen: read once the page is shown.
    void scanWhenShown(QString imagePath);
    // An otpauth link the desktop handed over while this page is open. An empty
    // form takes it as pasted; one that holds something is replaced only after
    // asking. One question at a time: a link that comes meanwhile waits, and a
    // newer one takes the place of a link still waiting.
    void offerLink(QString link);
    // The link still waiting when the page closes, for the home screen to open anew.
    [[nodiscard]] QString takeWaitingLink() { return std::exchange(m_waitingLink, QString()); }

    // The Add button and Enter in any field.
    Q_INVOKABLE void save();
    // The back arrow: leaves without a result.
    Q_INVOKABLE void close();
    // The view is on screen.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void toggleAdvanced() { setAdvancedOpen(!m_advancedOpen); }
    // The QR buttons and a dropped file.
    Q_INVOKABLE void scanImageFile();
    Q_INVOKABLE void scanClipboard();
    Q_INVOKABLE void scanScreen();
    Q_INVOKABLE void scanDroppedFile(const QUrl &file);

    // The flows behind the intents; the intents start them without waiting. Public so
    // tests can await them.
    QCoro::Task<> _saveAccount();
    QCoro::Task<> _scanImageFile();
    QCoro::Task<> _scanFile(QString path);
    QCoro::Task<> _scanClipboard();
    QCoro::Task<> _scanScreen();
    QCoro::Task<> _offerLinks(QString link);

Q_SIGNALS:
    void serviceChanged();
    void accountLabelChanged();
    void issuerChanged();
    void secretChanged();
    void errorsChanged();
    void busyChanged();
    void advancedOpenChanged();
    void parametersChanged();
    void intakeMessageChanged();

private:
    // The part of the form a message bar of the page is about.
    enum class FormPart { None, Name, Secret, Parameters, Any };
    // A bar about the form, which goes again once that part changes or the page leaves.
    void showFormMessage(Message message, FormPart about);
    // Takes the form's bar back when it was about `changed` (Any: whatever it was about).
    void withdrawFormMessage(FormPart changed);
    // Sets both "Required" lines at once, as a form validates every field; true
    // when the form may be stored.
    bool validateForm();
    void setErrors(QString serviceError, QString secretError);
    void setBusy(bool busy);
    // Runs after an account is stored and before the page closes: signed in, the
    // new account is synced at once (when sync is on) and its event logged. Their
    // failures only reach the log: the account is stored either way.
    QCoro::Task<> afterAccountAdded(OTPAccount account, bool signedIn, bool syncOn);
    // A field's new text: an otpauth link fills the form and the field shows what
    // the form holds; other text is the field's.
    [[nodiscard]] bool tookLink(const QString &text);
    [[nodiscard]] bool formIsEmpty() const;
    // One account into the form, as a link gives it.
    void fill(const OtpAuthLink &link);
    // Acts on what was read from QR codes (or a pasted link).
    QCoro::Task<> takeScan(ScanResult scan, QString noCodeText);
    // Stores several accounts at once, with the same cloud steps as any import.
    QCoro::Task<> importLinks(QList<OtpAuthLink> links, QString note);
    void setIntakeMessage(QString text, bool isError);
    // Closes the page with `result`, taking the form's bar with it.
    void leave(QVariant result);

    UiContext m_ctx;
    VaultAccounts &m_accounts;
    AddAccountClients m_account;
    ScreenCapture &m_screen;
    bool m_startScanning;
    QString m_service;
    QString m_accountLabel;
    QString m_issuer;
    QString m_secret;
    QString m_serviceError;
    QString m_secretError;
    bool m_busy = false;
    bool m_advancedOpen = false;
    OtpParameters m_parameters;
    QString m_intakeMessage;
    bool m_intakeMessageIsError = false;
    QString m_pendingImage;
    QrIntake m_intake;
    FormPart m_formMessage = FormPart::None;
    bool m_offering = false;   // a handed-over link is being taken or asked about
    bool m_leaving = false;    // the page has asked to be closed
    QString m_waitingLink;
};
