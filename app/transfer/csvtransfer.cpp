#include "transfer/csvtransfer.h"

#include "services/otpimportservice.h"
#include "transfer/transferentries.h"

#include <QStringView>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

// Exporters' files, each with its 2FA column:
//   "Group","Title","Username","Password","URL","Notes","TOTP","Icon","Last Modified","Created"
//   folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp
//   folder,favorite,type,name,login_uri,login_totp      (rows of 9 cells: the period etc. after)
//   url,username,password,totp,extra,name,grouping,fav
//   Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes
//   type,name,url,email,username,password,note,totp,createTime,modifyTime,vault
//   username,username2,username3,title,password,note,url,category,otpSecret
// Logins without 2FA leave the column empty and are passed over.

namespace {

constexpr std::array kExportColumns{u"totp", u"login_totp", u"otpauth", u"otpsecret"};
constexpr std::array kServiceColumns{u"title", u"name", u"issuer"};
constexpr std::array kLabelColumns{u"login_username", u"username", u"email"};

// One record of RFC 4180 text from `pos`, cells trimmed; quoted cells may hold
// commas, doubled quotes and line breaks. False at the end of the text.
bool nextRecord(QStringView text, qsizetype &pos, QStringList &cells)
{
    cells.clear();
    if (pos >= text.size())
        return false;
    QString cell;
    bool inQuotes = false;
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (inQuotes) {
            if (c != u'"')
                cell += c;
            else if (pos < text.size() && text[pos] == u'"')
                cell += text[pos++];
            else
                inQuotes = false;
        } else if (c == u'"') {
            inQuotes = true;
        } else if (c == u',') {
            cells.append(cell.trimmed());
            cell.clear();
        } else if (c == u'\n') {
            break;
        } else {
            cell += c;
        }
    }
    cells.append(cell.trimmed());   // trimming also drops a CRLF's carriage return
    return true;
}

bool isBlank(const QStringList &cells)
{
    return std::all_of(cells.begin(), cells.end(), [](const QString &cell) { return cell.isEmpty(); });
}

template<size_t N>
QList<qsizetype> columnsNamed(const QStringList &header, const std::array<const char16_t *, N> &names)
{
    QList<qsizetype> found;
    for (const char16_t *name : names) {
        for (qsizetype i = 0; i < header.size(); ++i) {
            if (header[i].compare(QStringView(name), Qt::CaseInsensitive) == 0)
                found.append(i);
        }
    }
    return found;
}

// The first non-empty cell among the columns, in the columns' order of preference.
QString firstCell(const QStringList &row, const QList<qsizetype> &columns)
{
    for (const qsizetype column : columns) {
        if (column < row.size() && !row[column].isEmpty())
            return row[column];
    }
    return {};
}

// Whether the app's own rules take this first line as their header: under a known
// header, a row without a secret is counted as skipped; without one it is not.
bool appReadsAsHeader(QStringView firstLine)
{
    const qsizetype cells = qMax<qsizetype>(2, firstLine.count(u',') + 1);
    QStringList probe(cells, u"-"_s);
    const CsvImport report = OTPImportService::parseCsvChecked(firstLine.toString() + u'\n' + probe.join(u','));
    return report.invalidSecretRows > 0;
}

TransferFile readAppColumns(const QString &text)
{
    TransferFile file;
    const CsvImport report = OTPImportService::parseCsvChecked(text);
    if (report.refusal != CsvImport::Refusal::None) {
        file.format = TransferFile::Format::Csv;
        file.error = OTPImportService::refusalText(report.refusal);
        return file;
    }
    file.skippedRows = report.invalidSecretRows + report.longFieldRows;
    if (report.entries.isEmpty() && file.skippedRows == 0)
        return file;   // nothing here the app's columns describe
    file.format = TransferFile::Format::Csv;
    file.entries.reserve(report.entries.size());
    for (const OTPImportEntry &account : report.entries)
        file.entries.append(TransferEntry{account, u"totp"_s, TransferEntry::Refusal::None, {}});
    return file;
}

TransferFile readExportColumn(QStringView text, qsizetype pos, const QStringList &header, qsizetype otpColumn)
{
    TransferFile file;
    file.format = TransferFile::Format::Csv;
    const QList<qsizetype> serviceColumns = columnsNamed(header, kServiceColumns);
    const QList<qsizetype> labelColumns = columnsNamed(header, kLabelColumns);

    int rows = 0;
    QStringList row;
    while (nextRecord(text, pos, row)) {
        if (isBlank(row))
            continue;
        if (++rows > OTPImportService::maxRows) {
            file.entries.clear();
            file.error = OTPImportService::refusalText(CsvImport::Refusal::TooManyRows);
            return file;
        }
        QString otp = otpColumn < row.size() ? row[otpColumn] : QString();
        // Cells left unquoted by the exporter: a comma in a name shifts the link right.
        if (row.size() > header.size() && !TransferEntries::isLink(otp)) {
            const auto link = std::find_if(row.cbegin() + otpColumn, row.cend(), [](const QString &cell) {
                return TransferEntries::isLink(cell);
            });
            if (link != row.cend())
                otp = *link;
        }
        if (otp.isEmpty())
            continue;
        const QString service = firstCell(row, serviceColumns);
        const QString label = firstCell(row, labelColumns);
        if (otp.size() > OTPImportService::maxFieldChars || service.size() > OTPImportService::maxFieldChars
            || label.size() > OTPImportService::maxFieldChars) {
            ++file.skippedRows;
            continue;
        }
        file.entries.append(TransferEntries::isLink(otp) ? TransferEntries::fromLinkText(otp, service, label)
                                                         : TransferEntries::fromSecret(otp, service, label));
    }
    return file;
}

} // namespace

std::optional<qsizetype> CsvTransfer::exportColumn(const QStringList &header)
{
    const QList<qsizetype> found = columnsNamed(header, kExportColumns);
    if (found.isEmpty())
        return std::nullopt;
    return *std::min_element(found.cbegin(), found.cend());
}

TransferFile CsvTransfer::read(const QString &text)
{
    QStringView all = text;
    if (all.startsWith(QChar(0xFEFF)))
        all = all.sliced(1);

    qsizetype pos = 0;
    qsizetype headerStart = 0;
    QStringList header;
    do {
        headerStart = pos;
    } while (nextRecord(all, pos, header) && isBlank(header));

    const auto otpColumn = exportColumn(header);
    const qsizetype lineEnd = all.indexOf(u'\n', headerStart);
    const QStringView firstLine = all.sliced(headerStart, (lineEnd < 0 ? all.size() : lineEnd) - headerStart);
    // Files the app's columns already describe keep being read as they always were.
    if (!otpColumn || appReadsAsHeader(firstLine))
        return readAppColumns(text);
    return readExportColumn(all, pos, header, *otpColumn);
}
