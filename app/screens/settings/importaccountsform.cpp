#include "screens/settings/importaccountsform.h"

#include "platform/filepicker.h"

#include <QFileInfo>
#include <QPointer>

ImportAccountsForm::ImportAccountsForm(FilePicker &files, Importer import, QObject *parent)
    : QObject(parent)
    , m_files(files)
    , m_import(std::move(import))
{
}

QString ImportAccountsForm::chooseText() const
{
    return m_fileName.isEmpty() ? QStringLiteral("Choose CSV File") : QStringLiteral("Change CSV File");
}

QString ImportAccountsForm::readyText() const
{
    if (m_fileName.isEmpty())
        return {};
    const qsizetype count = m_entries.size();
    return QString::number(count) + (count == 1 ? QStringLiteral(" account") : QStringLiteral(" accounts"))
        + QStringLiteral(" ready to import");
}

void ImportAccountsForm::chooseFile()
{
    if (!canChoose())
        return;
    QCoro::connect(chooseFileFlow(), this, [] {});
}

void ImportAccountsForm::startImport()
{
    if (!canImport())
        return;
    QCoro::connect(importFlow(), this, [] {});
}

QCoro::Task<> ImportAccountsForm::chooseFileFlow()
{
    QPointer<ImportAccountsForm> self(this);
    m_picking = true;
    m_error.clear();
    Q_EMIT changed();

    FilePickRequest request;
    request.title = QStringLiteral("Import CSV");
    request.acceptLabel = QStringLiteral("Import CSV");
    const std::optional<QString> picked = co_await m_files.pickFile(std::move(request));
    if (!self || !m_open)
        co_return;
    if (!picked) {
        m_picking = false;
        Q_EMIT changed();
        co_return;
    }
    const QString name = QFileInfo(*picked).fileName();
    if (!name.toLower().endsWith(QLatin1String(".csv"))) {
        refuse(QStringLiteral("Choose a .csv file."));
        co_return;
    }
    const CsvImport file = OTPImportService::readCsvFile(*picked);
    if (file.refusal != CsvImport::Refusal::None) {
        refuse(OTPImportService::refusalText(file.refusal));
        co_return;
    }
    m_entries = file.entries;
    m_fileName = name;
    m_picking = false;
    m_error = m_entries.isEmpty() ? QStringLiteral("No valid TOTP accounts were found in this CSV file.") : QString();
    Q_EMIT changed();
}

QCoro::Task<> ImportAccountsForm::importFlow()
{
    QPointer<ImportAccountsForm> self(this);
    m_importing = true;
    m_error.clear();
    Q_EMIT changed();
    co_await m_import(this);
    if (!self)
        co_return;
    m_importing = false;
    Q_EMIT changed();
}

void ImportAccountsForm::close()
{
    m_open = false;
    Q_EMIT closeRequested();
}

void ImportAccountsForm::refuse(QString error)
{
    m_entries.clear();
    m_fileName.clear();
    m_picking = false;
    m_error = std::move(error);
    Q_EMIT changed();
}
