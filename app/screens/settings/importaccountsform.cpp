/*
 * Lets the user pick one CSV file and turns it into the entries that the base class's import takes
 * from entries(). chooseFileFlow() waits in pick(), checks the ending of the name, has
 * OTPImportService read the file, and then either stores entries and name together or goes through
 * refuse(), which drops both. The button and status texts are derived from those two fields, so a
 * change to them is followed by changed().
 */
#include "screens/settings/importaccountsform.h"

#include <QFileInfo>
#include <QPointer>

ImportAccountsForm::ImportAccountsForm(FilePicker &files, Importer import, QObject *parent)
    : ImportDialogForm(files, std::move(import), parent)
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

QCoro::Task<> ImportAccountsForm::chooseFileFlow()
{
    QPointer<ImportAccountsForm> self(this);
    FilePickRequest request;
    request.title = pickerAcceptText();
    request.acceptLabel = pickerAcceptText();   // and no file-type filter
    const std::optional<QString> picked = co_await pick(std::move(request));
    if (!self || !isOpen() || !picked)
        co_return;
    const QString name = QFileInfo(*picked).fileName();
    // Compared in lower case, so "Codes.CSV" passes, while "codes.csv.txt" is refused before the
    // file is opened.
    if (!name.toLower().endsWith(QLatin1String(".csv"))) {
        refuse(QStringLiteral("Choose a .csv file."));
        co_return;
    }
    // Read whole as UTF-8 and parsed by parseCsv; whatever keeps it from being
    // read (a file that went, one over the size or row limits) reads the same.
    const CsvImport file = OTPImportService::readCsvFile(*picked);
    if (file.refusal != CsvImport::Refusal::None) {
        refuse(QStringLiteral("Could not read that CSV file."));
        co_return;
    }
    m_entries = file.entries;
    m_fileName = name;
    // Still set after a successful pick(); refuse() clears it too, as canChoose() would otherwise
    // stay false.
    m_picking = false;
    m_error = m_entries.isEmpty() ? QStringLiteral("No valid TOTP accounts were found in this CSV file.") : QString();
    Q_EMIT changed();
}

void ImportAccountsForm::refuse(QString error)
{
    m_entries.clear();
    m_fileName.clear();
    m_picking = false;
    m_error = std::move(error);
    Q_EMIT changed();
}
