/*
 * Reads a chosen export file and shows what importing it would do, in one step or two.
 * chooseFileFlow() parses the file; a plain one goes straight to showPreview(), while an encrypted
 * one is kept as bytes until openFileFlow() opens it with the password on another thread and shows
 * the same kind of preview. That preview supplies entries(), the rows, the summary and the
 * button's count. m_generation ties a running open to the file it began with, and forgetFile()
 * resets what belongs to one file before the next is shown.
 */
#include "screens/settings/importfromappform.h"

#include "platform/logging.h"
#include "screens/settings/importpreviewrows.h"
#include "screens/settings/offthread.h"
#include "transfer/transferimport.h"
#include "transfer/transferreader.h"

#include <QFileInfo>
#include <QPointer>
#include <exception>

ImportFromAppForm::ImportFromAppForm(FilePicker &files, VaultReader vault, Importer import, QObject *parent)
    : ImportDialogForm(files, std::move(import), parent)
    , m_vault(std::move(vault))
{
}

QString ImportFromAppForm::importText() const
{
    if (!m_hasPreview || m_preview.newCount == 0)
        return QStringLiteral("Import");
    return QStringLiteral("Import ") + QString::number(m_preview.newCount);
}

QString ImportFromAppForm::chooseText() const
{
    return m_fileName.isEmpty() ? QStringLiteral("Choose File") : QStringLiteral("Change File");
}

QString ImportFromAppForm::readyText() const
{
    return m_hasPreview ? m_preview.summary() : QString();
}

void ImportFromAppForm::openFile(const QString &password)
{
    if (!canOpen())
        return;
    QCoro::connect(openFileFlow(password), this, [] {});
}

QCoro::Task<> ImportFromAppForm::chooseFileFlow()
{
    QPointer<ImportFromAppForm> self(this);
    FilePickRequest request;
    request.title = QStringLiteral("Import File");
    request.acceptLabel = QStringLiteral("Import File");
    const std::optional<QString> picked = co_await pick(std::move(request));
    if (!self || !isOpen() || !picked)
        co_return;
    // Needs no signal of its own: the ways on from here emit changed() in refuse(), in the
    // password branch or in showPreview().
    m_picking = false;
    ++m_generation;
    // Read by content: an export keeps its format whatever it was renamed to.
    QString readError;
    std::optional<QByteArray> content = TransferImport::readBytes(*picked, readError);
    if (!content) {
        refuse(readError);
        co_return;
    }
    const TransferFile file = TransferReader::read(*content);
    if (!file.error.isEmpty()) {
        refuse(file.error);
        co_return;
    }
    // Clears m_fileName as well, so the new name has to be set after it.
    forgetFile();
    m_fileName = QFileInfo(*picked).fileName();
    if (file.isEncrypted()) {
        m_content = std::move(*content);
        m_format = file.format;
        m_needsPassword = true;
        Q_EMIT changed();
        co_return;
    }
    showPreview(file);
}

QCoro::Task<> ImportFromAppForm::openFileFlow(QString password)
{
    QPointer<ImportFromAppForm> self(this);
    const int generation = m_generation;
    m_opening = true;
    m_passwordError.clear();
    Q_EMIT changed();
    // The key derivation takes a moment by design: off the window's thread.
    auto work = [content = m_content, format = m_format, password = std::move(password)] {
        return TransferImport::open(content, format, password);
    };
    QCoro::Task<TransferFile> opening = runOffThread(std::move(work));
    const TransferFile file = co_await opening;
    if (!self || !isOpen() || generation != m_generation)
        co_return;
    m_opening = false;
    // m_content and m_needsPassword stay too, so canOpen() holds again and the next try uses the
    // same bytes.
    if (!file.error.isEmpty()) {
        // The field keeps what was typed, so a slip can be mended.
        m_passwordError = file.error;
        Q_EMIT changed();
        co_return;
    }
    m_content.clear();
    m_needsPassword = false;
    showPreview(file);
}

void ImportFromAppForm::showPreview(const TransferFile &file)
{
    QList<OTPAccount> vault;
    try {
        // Signals failure by throwing; refuse() then drops the file just opened, so it has to be
        // chosen again.
        vault = m_vault();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Import: reading the vault for the preview failed:")
                                   << QString::fromUtf8(error.what());
        refuse(QStringLiteral("Could not read your accounts."));
        return;
    }
    m_preview = ImportPreview::build(file, vault);
    m_rows = importPreviewRows(m_preview);
    m_hasPreview = true;
    m_error = m_preview.rows.isEmpty() ? QStringLiteral("No accounts were found in this file.") : QString();
    Q_EMIT changed();
}

void ImportFromAppForm::refuse(QString error)
{
    forgetFile();
    m_error = std::move(error);
    Q_EMIT changed();
}

void ImportFromAppForm::forgetFile()
{
    m_content.clear();
    m_format = TransferFile::Format::Unknown;
    m_preview = {};
    m_rows.clear();
    m_fileName.clear();
    m_error.clear();
    m_passwordError.clear();
    m_needsPassword = false;
    m_hasPreview = false;
    // An open overtaken by a newer file returns without clearing this flag, so it is cleared here;
    // otherwise canChoose() and canOpen() would stay false.
    m_opening = false;
}
