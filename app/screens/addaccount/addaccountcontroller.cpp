/*
 * Fills, checks and stores the form for a new account, and imports accounts in bulk. Images, the
 * clipboard, the screen and pasted or handed-over links all end in takeScan, which fills the form,
 * starts an import or shows a message. Saving validates the form, stores the account, then syncs
 * and logs a notification before the page closes. The waiting steps are coroutines that can
 * outlive the page, so they test a QPointer to it before they touch members again. The busy,
 * offering and leaving flags keep these paths from running into each other.
 */
#include "screens/addaccount/addaccountcontroller.h"

#include "account/accountapiclient.h"
#include "account/accountimport.h"
#include "account/notificationclient.h"
#include "account/vaultsync.h"
#include "models/otpaccount.h"
#include "platform/clipboard.h"
#include "platform/dialoghost.h"
#include "platform/filepicker.h"
#include "platform/logging.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "scan/screencapture.h"
#include "services/vaultaccounts.h"
#include "storage/storeerror.h"

#include <QImage>
#include <QPointer>
#include <QImageReader>

namespace {

const QString requiredText = QStringLiteral("Required");
// The topic of the bars the page shows about its own form.
const QString formTopic = QStringLiteral("add-account-form");

// Text that is a link rather than a name or a key: `otpauth://...` for one account,
// `otpauth-migration://...` for a transfer export.
bool looksLikeLink(const QString &text)
{
    // The colon keeps a name that merely begins this way editable: "otpauth" is still text,
    // "otpauth:" is taken as a link.
    return QStringView(text).trimmed().startsWith(u"otpauth", Qt::CaseInsensitive)
        && text.contains(QLatin1Char(':'));
}

// Issuer first: "GitHub" reads better as a service name than "me@example.com".
QString serviceOf(const OtpAuthLink &link)
{
    return link.issuer.isEmpty() ? link.accountName : link.issuer;
}

// Unlike fill, which leaves a missing issuer empty in the form, an import entry falls back to the
// service. A link with only the account name "alice" gets alice as service, issuer and label.
OTPImportEntry entryOf(const OtpAuthLink &link)
{
    OTPImportEntry entry;
    entry.service = serviceOf(link);
    entry.secret = link.secret;
    entry.issuer = link.issuer.isEmpty() ? entry.service : link.issuer;
    if (!link.accountName.isEmpty())
        entry.accountLabel = link.accountName;
    entry.parameters = link.parameters;
    return entry;
}

QStringList imageNameFilters()
{
    QStringList patterns;
    // Built from the formats the installed Qt plugins can read, giving a pattern list such as
    // "*.png *.jpg".
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    return {QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))), QStringLiteral("All files (*)")};
}

} // namespace

AddAccountController::AddAccountController(const UiContext &ctx, VaultAccounts &accounts, AddAccountClients account,
                                           ScreenCapture &screen, bool startScanning, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_accounts(accounts)
    , m_account(account)
    , m_screen(screen)
    , m_startScanning(startScanning)
{
}

AddAccountController::~AddAccountController()
{
    // Left some other way than Back or Add (the app locked, the stack replaced).
    withdrawFormMessage(FormPart::Any);
}

// The shared topic is what withdrawFormMessage later takes the bar down by. `about` records which
// edit makes the bar out of date.
void AddAccountController::showFormMessage(Message message, FormPart about)
{
    message.topic = formTopic;
    m_formMessage = about;
    m_ctx.messenger.show(std::move(message));
}

void AddAccountController::withdrawFormMessage(FormPart changed)
{
    // A bar about Name goes when a name field changes and stays when the secret does. A bar filed
    // under Any outlasts edits to single fields and goes only when the caller passes Any: the form
    // is refilled, imported over, saved or left.
    if (m_formMessage == FormPart::None || (changed != FormPart::Any && changed != m_formMessage))
        return;
    m_formMessage = FormPart::None;
    m_ctx.messenger.withdraw(formTopic);
}

QString AddAccountController::title() const
{
    return m_startScanning ? QStringLiteral("Scan QR Code") : QStringLiteral("Add Account");
}

void AddAccountController::setService(const QString &text)
{
    // The link test comes before the comparison and the store in each text setter, so a pasted
    // link, which carries a secret, never becomes a field's value.
    if (tookLink(text)) {
        Q_EMIT serviceChanged();   // the field shows the form again, not the link
        return;
    }
    if (m_service == text)
        return;
    m_service = text;
    Q_EMIT serviceChanged();
    withdrawFormMessage(FormPart::Name);
    // "Required" described the empty field; it goes as soon as there is text.
    if (!text.isEmpty())
        setErrors(QString(), m_secretError);
}

void AddAccountController::setAccountLabel(const QString &text)
{
    if (tookLink(text)) {
        Q_EMIT accountLabelChanged();   // the field shows the form again, not the link
        return;
    }
    if (m_accountLabel == text)
        return;
    m_accountLabel = text;
    Q_EMIT accountLabelChanged();
    withdrawFormMessage(FormPart::Name);
}

void AddAccountController::setIssuer(const QString &text)
{
    if (tookLink(text)) {
        Q_EMIT issuerChanged();   // the field shows the form again, not the link
        return;
    }
    if (m_issuer == text)
        return;
    m_issuer = text;
    Q_EMIT issuerChanged();
}

void AddAccountController::setSecret(const QString &text)
{
    if (tookLink(text)) {
        Q_EMIT secretChanged();   // the field shows the form again, not the link
        return;
    }
    if (m_secret == text)
        return;
    m_secret = text;
    Q_EMIT secretChanged();
    withdrawFormMessage(FormPart::Secret);
    // Trimmed as in validateForm, so typing only spaces does not clear "Required". The service's
    // own error is passed back unchanged.
    if (!text.trimmed().isEmpty())
        setErrors(m_serviceError, QString());
}

void AddAccountController::save()
{
    if (m_busy)
        return;
    QCoro::connect(_saveAccount(), this, [] {});
}

void AddAccountController::close()
{
    leave(QVariant());
}

void AddAccountController::leave(QVariant result)
{
    // A link still waiting is the home screen's to open once the page is gone.
    m_leaving = true;
    withdrawFormMessage(FormPart::Any);
    m_ctx.navigator.pop(std::move(result));
}

void AddAccountController::shown()
{
    if (m_pendingImage.isEmpty())
        return;
    // The path is emptied before the scan starts, so showing the page again does not scan the same
    // image twice.
    QCoro::connect(_scanFile(std::exchange(m_pendingImage, QString())), this, [] {});
}

// Only stores the path. The scan waits for shown, so this has to be called before the page
// appears.
void AddAccountController::scanWhenShown(QString imagePath)
{
    m_pendingImage = std::move(imagePath);
}

void AddAccountController::offerLink(QString link)
{
    // One link can wait, and the newest wins: if B and then C arrive while A is being asked about,
    // B is dropped and C comes next.
    if (m_offering || m_busy || m_leaving) {
        if (!m_waitingLink.isEmpty())
            qCInfo(lcApp) << "A handed-over account link gave way to a newer one before it was shown";
        m_waitingLink = std::move(link);
        return;
    }
    QCoro::connect(_offerLinks(std::move(link)), this, [] {});
}

QCoro::Task<> AddAccountController::_offerLinks(QString link)
{
    // The page can close during either wait below. The early returns then leave without resetting
    // m_offering, which is gone with the page.
    QPointer<AddAccountController> self(this);
    m_offering = true;
    for (;;) {
        ScanResult read = readCodes({link.trimmed()});
        bool take = true;
        // The question is asked only for a single account link over a form with text in it. Other
        // results go straight to takeScan.
        if (read.links.size() == 1 && !formIsEmpty()) {
            // Ask before what the user typed or read in is replaced.
            ConfirmRequest ask;
            ask.title = QStringLiteral("Replace the form?");
            ask.text = QStringLiteral("Another account link was opened. Put its account in the form in place of "
                                      "what the form holds now?");
            ask.cancelLabel = QStringLiteral("Keep");
            ask.confirmLabel = QStringLiteral("Replace");
            take = co_await m_ctx.dialogs.confirm(std::move(ask));
            if (!self)
                co_return;
        }
        if (take) {
            co_await takeScan(std::move(read), QString());
            if (!self)
                co_return;
        }
        // Answering "Keep" drops only the current link; one that arrived during the question still
        // gets its turn. While the page is busy or leaving, the waiting link is left where it is.
        if (m_waitingLink.isEmpty() || m_busy || m_leaving)
            break;
        link = std::exchange(m_waitingLink, QString());
    }
    m_offering = false;
}

bool AddAccountController::formIsEmpty() const
{
    // Only the text fields count. Changed digits or period alone do not make the form worth asking
    // about.
    return m_service.trimmed().isEmpty() && m_accountLabel.trimmed().isEmpty() && m_issuer.trimmed().isEmpty()
        && m_secret.trimmed().isEmpty();
}

QStringList AddAccountController::typeNames()
{
    // A position in this list is cast to OtpParameters::Type by setTypeIndex, so the order must
    // follow the enum's values. The same holds for algorithmNames and setAlgorithmIndex.
    return {QStringLiteral("TOTP"), QStringLiteral("HOTP"), QStringLiteral("Steam")};
}

QStringList AddAccountController::algorithmNames()
{
    return {QStringLiteral("SHA-1"), QStringLiteral("SHA-256"), QStringLiteral("SHA-512")};
}

void AddAccountController::setAdvancedOpen(bool open)
{
    if (m_advancedOpen == open)
        return;
    m_advancedOpen = open;
    Q_EMIT advancedOpenChanged();
}

void AddAccountController::setParameters(const OtpParameters &parameters)
{
    // Every change to the parameters passes through here, so the equality test spares listeners a
    // signal when a setter ends up with the same values.
    if (m_parameters == parameters)
        return;
    m_parameters = parameters;
    Q_EMIT parametersChanged();
    withdrawFormMessage(FormPart::Parameters);
}

void AddAccountController::setTypeIndex(int index)
{
    if (index < 0 || index > int(OtpParameters::Type::Steam) || index == typeIndex())
        return;
    const auto type = OtpParameters::Type(index);
    if (type == OtpParameters::Type::Steam) {
        // Steam's parameters are fixed as a set, so they replace the whole value instead of only
        // the type.
        setParameters(OtpParameters::steam());
        return;
    }
    OtpParameters next = m_parameters;
    if (next.type == OtpParameters::Type::Steam)
        next.digits = OtpParameters().digits;   // Steam's five characters are no digit count
    if (type != OtpParameters::Type::Hotp)
        next.counter = 0;   // only a counter-based account keeps one
    // The type is set last because the Steam test above needs the old one.
    next.type = type;
    setParameters(next);
}

void AddAccountController::setAlgorithmIndex(int index)
{
    if (!shapeEditable() || index < 0 || index > int(OtpParameters::Algorithm::Sha512))
        return;
    OtpParameters next = m_parameters;
    next.algorithm = OtpParameters::Algorithm(index);
    setParameters(next);
}

void AddAccountController::setDigits(int digits)
{
    if (!shapeEditable())
        return;
    OtpParameters next = m_parameters;
    // Out-of-range input is moved to the nearest limit rather than refused.
    next.digits = qBound(OtpParameters::kMinDigits, digits, OtpParameters::kMaxDigits);
    setParameters(next);
}

void AddAccountController::setPeriod(int seconds)
{
    if (!periodEditable())
        return;
    OtpParameters next = m_parameters;
    // Time-based codes divide the time by the period, so it must not be 0.
    next.period = qMax(1, seconds);
    setParameters(next);
}

void AddAccountController::setCounter(int counter)
{
    if (!counterEditable())
        return;
    OtpParameters next = m_parameters;
    next.counter = qMax(0, counter);
    setParameters(next);
}

bool AddAccountController::tookLink(const QString &text)
{
    if (!looksLikeLink(text))
        return false;
    // The task runs at once up to its first real wait, so a link that fills the form has done so
    // before this returns, and the setter's signal shows the new values. The result is true even
    // for a link that cannot be read: its text is dropped and the reason goes to the intake
    // message.
    QCoro::connect(takeScan(readCodes({text.trimmed()}), QString()), this, [] {});
    return true;
}

void AddAccountController::fill(const OtpAuthLink &link)
{
    // Straight to the members: the setters would read a value as a link again.
    const auto put = [this](QString &member, const QString &value, void (AddAccountController::*changed)()) {
        // A field that already holds the value sends no signal.
        if (member == value)
            return;
        member = value;
        Q_EMIT(this->*changed)();
    };
    withdrawFormMessage(FormPart::Any);   // the form holds another account now
    put(m_service, serviceOf(link), &AddAccountController::serviceChanged);
    put(m_accountLabel, link.accountName, &AddAccountController::accountLabelChanged);
    put(m_issuer, link.issuer, &AddAccountController::issuerChanged);
    put(m_secret, link.secret, &AddAccountController::secretChanged);
    setParameters(link.parameters);
    // Unusual settings are brought into view, so the user sees them before saving. A link with
    // default settings does not close a section that is already open.
    if (link.parameters != OtpParameters())
        setAdvancedOpen(true);
}

void AddAccountController::setIntakeMessage(QString text, bool isError)
{
    if (m_intakeMessage == text && m_intakeMessageIsError == isError)
        return;
    m_intakeMessage = std::move(text);
    m_intakeMessageIsError = isError;
    Q_EMIT intakeMessageChanged();
}

void AddAccountController::scanImageFile()
{
    QCoro::connect(_scanImageFile(), this, [] {});
}

void AddAccountController::scanClipboard()
{
    QCoro::connect(_scanClipboard(), this, [] {});
}

void AddAccountController::scanScreen()
{
    QCoro::connect(_scanScreen(), this, [] {});
}

void AddAccountController::scanDroppedFile(const QUrl &file)
{
    // A drop that is not a local file, such as a web address, is ignored without a message.
    if (file.isLocalFile())
        QCoro::connect(_scanFile(file.toLocalFile()), this, [] {});
}

QCoro::Task<> AddAccountController::_scanImageFile()
{
    QPointer<AddAccountController> self(this);
    FilePickRequest request{QStringLiteral("Choose an image with a QR code"), imageNameFilters(), QString(), false, {}};
    const std::optional<QString> path = co_await m_ctx.files.pickFile(std::move(request));
    // A cancelled dialog gives no path and leaves the form and the intake message as they were.
    if (!self || !path)
        co_return;
    co_await _scanFile(*path);
}

QCoro::Task<> AddAccountController::_scanFile(QString path)
{
    const QImage image(path);
    if (image.isNull()) {
        setIntakeMessage(QStringLiteral("That file is not an image that can be read."), true);
        co_return;
    }
    // Nothing may touch members after this wait, as an import started by takeScan can close the
    // page. The same goes for the waits in _scanClipboard.
    co_await takeScan(scanImage(image), QStringLiteral("No QR code found in that image."));
}

QCoro::Task<> AddAccountController::_scanClipboard()
{
    // An image comes before text when the clipboard holds both.
    const QImage image = m_ctx.clipboard.image();
    if (!image.isNull()) {
        co_await takeScan(scanImage(image), QStringLiteral("No QR code found in the image on the clipboard."));
        co_return;
    }
    const QString text = m_ctx.clipboard.text().trimmed();
    // Text that is no link becomes an empty result rather than a refused code, so the user is told
    // that nothing was found.
    const ScanResult read = looksLikeLink(text) ? readCodes({text}) : ScanResult();
    co_await takeScan(read, QStringLiteral("No QR code or otpauth link found on the clipboard."));
}

QCoro::Task<> AddAccountController::_scanScreen()
{
    QPointer<AddAccountController> self(this);
    // While the screen is read, save does nothing and a handed-over link waits.
    setBusy(true);
    const ScreenShots shots = co_await m_screen.grabScreens();
    if (!self)
        co_return;
    setBusy(false);
    if (shots.images.isEmpty()) {
        setIntakeMessage(shots.refusal, true);
        co_return;
    }
    // The screens are merged into one result before takeScan, so codes spread over two monitors
    // are handled together, not as two scans of which the second could replace the first.
    ScanResult all;
    for (const QImage &image : shots.images) {
        const ScanResult one = scanImage(image);
        all.links += one.links;
        all.batches += one.batches;
        all.refused += one.refused;
    }
    co_await takeScan(all, QStringLiteral("No QR code found on the screen."));
    // The page is tested again because takeScan may have imported and closed it. The flags are
    // tested so that the waiting link is not taken out only to be put back.
    if (self && !m_busy && !m_offering && !m_leaving && !m_waitingLink.isEmpty())
        offerLink(takeWaitingLink());   // handed over while the screen was read
}

QCoro::Task<> AddAccountController::takeScan(ScanResult scan, QString noCodeText)
{
    // The intake decides what the codes add up to, and this method only carries that out. Filling
    // and messages happen without a wait; an import is the one case that suspends.
    QrOutcome outcome = m_intake.take(scan, noCodeText);
    switch (outcome.action) {
    case QrOutcome::Action::Fill:
        fill(outcome.accounts.first());
        setIntakeMessage(outcome.message, outcome.messageIsError);
        break;
    case QrOutcome::Action::Import:
        co_await importLinks(std::move(outcome.accounts), std::move(outcome.message));
        break;
    case QrOutcome::Action::Nothing:
        setIntakeMessage(outcome.message, outcome.messageIsError);
        break;
    }
}

QCoro::Task<> AddAccountController::importLinks(QList<OtpAuthLink> links, QString note)
{
    // A second import arriving while the page is busy is dropped, so the page is not closed twice.
    if (m_busy)
        co_return;
    withdrawFormMessage(FormPart::Any);   // the page closes with the import's own message
    QList<OTPImportEntry> entries;
    for (const OtpAuthLink &link : links)
        entries.append(entryOf(link));

    // The messenger outlives the page: the import is reported even if it closed meanwhile.
    Messenger &messenger = m_ctx.messenger;
    QPointer<AddAccountController> self(this);
    setBusy(true);
    const AccountImportClients clients{m_account.api, m_account.vault, m_account.notifications, m_accounts};
    auto importing = importIntoVault(clients, std::move(entries));
    const _ImportResult result = co_await importing;
    QString text = result.message;
    if (!note.isEmpty())
        text += QLatin1Char('\n') + note;
    // An import that added nothing is shown as a warning, even though it ran to its end. The note
    // from the intake follows on a line of its own.
    messenger.show(Message::lasting(result.importedCount == 0 ? Message::Kind::Warning : Message::Kind::Success,
                                    std::move(text)));
    if (!self)
        co_return;
    setBusy(false);
    // The result is empty, as for Back, because the import has already shown its own message.
    // Saving the form passes true instead.
    leave(QVariant());
}

bool AddAccountController::validateForm()
{
    // The service is not trimmed for this test (a name of spaces is stored as ""),
    // the secret is. VaultAccounts repeats both checks for its other callers.
    setErrors(m_service.isEmpty() ? requiredText : QString(),
              m_secret.trimmed().isEmpty() ? requiredText : QString());
    // Both fields are checked before the answer, so an empty form marks both at once.
    return m_serviceError.isEmpty() && m_secretError.isEmpty();
}

void AddAccountController::setErrors(QString serviceError, QString secretError)
{
    // The two errors share one signal, so callers changing one pass the other's present value
    // along.
    if (m_serviceError == serviceError && m_secretError == secretError)
        return;
    m_serviceError = std::move(serviceError);
    m_secretError = std::move(secretError);
    Q_EMIT errorsChanged();
}

void AddAccountController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QCoro::Task<> AddAccountController::_saveAccount()
{
    // Nothing from this test to setBusy below suspends, so a second click cannot store the account
    // twice in between.
    if (m_busy || !validateForm())
        co_return;

    // Asked before storing, as the sign-in state may change while the page waits.
    const bool signedIn = m_account.api.isLoggedIn();
    // Sync is asked about only when signed in, so syncOn implies signedIn.
    const bool syncOn = signedIn && m_account.vault.isSyncEnabled();

    AddAccountResult result;
    try {
        // Storing comes first and alone decides success. Sync and notification follow only for an
        // account that is already in the vault.
        result = m_accounts.addAccount({m_service, m_accountLabel, m_issuer, m_secret, m_parameters});
    } catch (const StoreError &error) {
        // The vault cannot be read or written: the page stays, the form is kept. A
        // write that failed says why (a full disk, a read-only folder).
        qCWarning(lcApp) << "Adding an account failed:" << error.message();
        if (!error.writeCause().isEmpty())
            showFormMessage(Message::error(error.explained(QStringLiteral("Could not save the account."))),
                            FormPart::Any);
        co_return;
    }

    switch (result.status) {
    case AddAccountResult::Status::ServiceRequired:
        // The store can still refuse what validateForm let through. The secret's error is kept
        // while the service's is set.
        setErrors(requiredText, m_secretError);
        co_return;
    case AddAccountResult::Status::SecretRequired:
        setErrors(m_serviceError, requiredText);
        co_return;
    case AddAccountResult::Status::Duplicate:
        // The part chosen for each bar decides which edit removes it: this one goes when the
        // service or the account label changes, the next when the secret does.
        showFormMessage(Message::warning(result.message), FormPart::Name);
        co_return;
    case AddAccountResult::Status::InvalidSecret:
        showFormMessage(Message::error(result.message), FormPart::Secret);
        co_return;
    case AddAccountResult::Status::InvalidParameters:
        showFormMessage(Message::error(result.message), FormPart::Parameters);
        co_return;
    case AddAccountResult::Status::Added:
        break;
    }

    // The bar about the form's last refusal no longer holds; home's own follows.
    withdrawFormMessage(FormPart::Any);
    QPointer<AddAccountController> self(this);
    setBusy(true);
    // The page stays open and busy until sync and notification are done, whether or not they
    // succeed.
    co_await afterAccountAdded(result.account, signedIn, syncOn);
    if (!self)
        co_return;
    setBusy(false);
    leave(true);
}

QCoro::Task<> AddAccountController::afterAccountAdded(OTPAccount account, bool signedIn, bool syncOn)
{
    // The clients outlive the page, so these finish even when it closes meanwhile.
    VaultSync &vault = m_account.vault;
    NotificationClient &notifications = m_account.notifications;
    if (syncOn) {
        const bool synced = co_await vault.syncAccounts();
        // A failed sync is logged and does not stop the notification below. The account is stored
        // locally by now, so there is nothing to undo.
        if (!synced)
            qCWarning(lcApp).noquote() << "Sync error:" << vault.lastError().value_or(QStringLiteral("unknown"));
    }
    if (signedIn) {
        // The account is read here after the sync wait, which is why the coroutine takes its own
        // copy.
        const bool logged = co_await notifications.logAccountAddedNotification(account.accountLabel, account.service);
        if (!logged)
            qCWarning(lcApp).noquote() << "Notification log error:"
                                       << notifications.lastError().value_or(QStringLiteral("unknown"));
    }
}
