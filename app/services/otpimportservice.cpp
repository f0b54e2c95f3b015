#include "otpimportservice.h"

#include "models/base32secret.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::StringLiterals;

// Example input:
//   Service,Account,Secret
//   GitHub,me@example.com,"jbsw y3dp ehpk 3pxp"
//   "Bank, Online",,JBSWY3DPEHPK3PXP
//
// Imports run over files of thousands of rows, so the per-row path works on views
// of the text and checks characters by hand: a row costs its entry's strings and
// little else.

namespace {

const QSet<QString> &serviceWords()
{
    static const QSet<QString> words{u"service"_s, u"service name"_s, u"issuer"_s, u"app"_s,
                                     u"site"_s,    u"name"_s,         u"account name"_s};
    return words;
}

const QSet<QString> &accountWords()
{
    static const QSet<QString> words{u"account"_s, u"email"_s,         u"username"_s,
                                     u"label"_s,   u"account label"_s, u"login"_s};
    return words;
}

const QSet<QString> &secretWords()
{
    static const QSet<QString> words{u"secret"_s, u"secret key"_s, u"otp secret"_s, u"totp secret"_s, u"key"_s};
    return words;
}

bool isAscii(QStringView text)
{
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80)
            return false;
    }
    return true;
}

char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Same result as QStringView::trimmed(), inline for the common ASCII case.
QStringView trim(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].isSpace())
        ++begin;
    while (end > begin && text[end - 1].isSpace())
        --end;
    return text.sliced(begin, end - begin);
}

// How a secret cell treats each ASCII character once white space is dropped and
// letters are upper-cased. A table keeps the per-character work free of branches
// that random Base32 text would mispredict.
enum CharClass : quint8 { Other, Space, Letter, Padding };

constexpr std::array<quint8, 128> makeClassTable()
{
    std::array<quint8, 128> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = Letter;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = Letter;
    for (int c = '2'; c <= '7'; ++c)
        table[c] = Letter;
    table['='] = Padding;
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})   // QChar::isSpace below 128
        table[c] = Space;
    return table;
}
constexpr auto kClass = makeClassTable();

// The rule every stored secret meets, on a cell that already has the file format's
// shape.
std::optional<QString> givesCodes(std::optional<QString> secret)
{
    Base32Secret::CleanBuffer cleaned;
    if (!secret || Base32Secret::cleanInto(*secret, cleaned) != Base32Secret::Check::Valid)
        return std::nullopt;
    return secret;
}

// The cleaned cell when it has the file format's shape. ASCII cells are cleaned and
// checked in one pass into stack storage, so trying every cell of a row stays cheap
// and a secret costs one allocation.
std::optional<QString> shapedSecretOf(QStringView cell)
{
    QVarLengthArray<char16_t, 128> cleaned(cell.size());
    char16_t *write = cleaned.data();
    qsizetype letters = 0;
    qsizetype padding = 0;
    bool bad = false;
    for (const QChar ch : cell) {
        const char16_t c = ch.unicode();
        if (c >= 0x80) {
            // Unicode white space or case mapping: the general path.
            QString general = Base32Secret::cleanFileCell(cell);
            if (!Base32Secret::hasFileShape(general))
                return std::nullopt;
            return general;
        }
        const quint8 k = kClass[c];
        const bool letter = k == Letter;
        const bool pad = k == Padding;
        bad |= (k == Other) | (letter & (padding != 0)) | (pad & (letters == 0));
        letters += letter;
        padding += pad;
        *write = asciiUpper(c);
        write += k != Space;
    }
    const qsizetype size = letters + padding;
    if (bad || letters == 0 || size < 8)
        return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(cleaned.constData()), size);
}

// The cleaned cell when it is a Base32 secret that gives codes: the file format's
// shape ("^[A-Z2-7]+=*$", at least 8 characters) and the rule every secret meets.
std::optional<QString> secretOf(QStringView cell)
{
    return givesCodes(shapedSecretOf(cell));
}

// The cells of one line as views: into the line where a cell has no quotes, into
// a scratch buffer where quotes had to be removed. Reused across lines.
class CellSplitter final
{
public:
    using Cells = QVarLengthArray<QStringView, 16>;

    const Cells &split(QStringView line, QChar delimiter)
    {
        m_spans.clear();
        m_cells.clear();
        m_scratch.clear();

        if (!line.contains(u'"')) {
            // The common line without quotes: cells lie between delimiters.
            qsizetype start = 0;
            for (qsizetype at; (at = line.indexOf(delimiter, start)) >= 0; start = at + 1)
                m_cells.append(trim(line.sliced(start, at - start)));
            m_cells.append(trim(line.sliced(start)));
            return m_cells;
        }

        bool inQuotes = false;
        bool quoted = false;   // the current cell held a quote character
        qsizetype start = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (c == u'"') {
                quoted = true;
                if (inQuotes && i + 1 < line.size() && line[i + 1] == u'"')
                    ++i;
                else
                    inQuotes = !inQuotes;
            } else if (c == delimiter && !inQuotes) {
                addCell(line, start, i, quoted);
                start = i + 1;
                quoted = false;
            }
        }
        addCell(line, start, line.size(), quoted);

        // Views are taken only now, once the scratch buffer has stopped growing.
        const QStringView scratch(m_scratch.constData(), m_scratch.size());
        for (const Span &span : m_spans)
            m_cells.append(trim((span.inScratch ? scratch : line).sliced(span.start, span.length)));
        return m_cells;
    }

private:
    struct Span
    {
        bool inScratch;
        qsizetype start;
        qsizetype length;
    };

    // A cell always starts outside quotes, so its raw text can be unquoted alone.
    void addCell(QStringView line, qsizetype begin, qsizetype end, bool quoted)
    {
        if (!quoted) {
            m_spans.append({false, begin, end - begin});
            return;
        }
        const qsizetype scratchBegin = m_scratch.size();
        bool inQuotes = false;
        for (qsizetype i = begin; i < end; ++i) {
            const char16_t c = line[i].unicode();
            if (c == u'"') {
                if (inQuotes && i + 1 < end && line[i + 1] == u'"') {
                    m_scratch.append(u'"');
                    ++i;
                } else {
                    inQuotes = !inQuotes;
                }
            } else {
                m_scratch.append(c);
            }
        }
        m_spans.append({true, scratchBegin, m_scratch.size() - scratchBegin});
    }

    QVarLengthArray<Span, 16> m_spans;
    Cells m_cells;
    QVarLengthArray<char16_t, 256> m_scratch;
};

using Cells = CellSplitter::Cells;

std::optional<qsizetype> findHeaderIndex(const QStringList &cells, const QSet<QString> &words)
{
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (words.contains(cells[i].trimmed()))
            return i;
    }
    return std::nullopt;
}

// Cells reach here trimmed already (by the splitter or the caller).
std::optional<QString> guessAccountLabel(const Cells &row, qsizetype secretIndex, QStringView service)
{
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i == secretIndex)
            continue;
        const QStringView cell = row[i];
        if (!cell.isEmpty() && cell != service && cell.contains(u'@'))
            return cell.toString();
    }
    return std::nullopt;
}

// The cell at `index` when the index exists, lies in the row and the cell is not
// blank.
std::optional<QStringView> usableCell(const Cells &row, std::optional<qsizetype> index)
{
    if (!index || *index < 0 || *index >= row.size() || row[*index].isEmpty())
        return std::nullopt;
    return row[*index];
}

// The dedupe key, service in lower case "|" label in lower case "|" secret, written
// into `key`.
void buildKey(const OTPImportEntry &entry, QVarLengthArray<char16_t, 256> &key)
{
    const QStringView service = entry.service;
    const QStringView label = entry.accountLabel ? QStringView(*entry.accountLabel) : QStringView();
    const QStringView secret = entry.secret;

    if (!isAscii(service) || !isAscii(label)) {
        // Unicode case mapping may change lengths: let Qt build it.
        const QString text = service.toString().toLower() + u'|' + label.toString().toLower() + u'|' + entry.secret;
        key.clear();
        key.append(reinterpret_cast<const char16_t *>(text.constData()), text.size());
        return;
    }

    key.resize(service.size() + 1 + label.size() + 1 + secret.size());
    char16_t *write = key.data();
    for (const QChar ch : service)
        *write++ = asciiLower(ch.unicode());
    *write++ = u'|';
    for (const QChar ch : label)
        *write++ = asciiLower(ch.unicode());
    *write++ = u'|';
    std::copy(secret.utf16(), secret.utf16() + secret.size(), write);
}

// Positions of the entries kept so far in an open-addressing table; keys are built
// in stack storage and a kept entry's key is rebuilt only on a hash match. No
// allocation per entry.
class KeySet final
{
public:
    KeySet(const QList<OTPImportEntry> &entries, qsizetype expected)
        : m_entries(entries)
    {
        size_t slots = 16;
        while (slots < static_cast<size_t>(expected) * 2)
            slots *= 2;
        m_slots.assign(slots, Slot{0, -1});
    }

    // Records the entry at `position` unless an equal key is there already.
    bool insert(const OTPImportEntry &entry, qsizetype position)
    {
        buildKey(entry, m_key);
        const QStringView key(m_key.constData(), m_key.size());
        const size_t hash = qHash(key);
        const auto tag = static_cast<quint32>(hash >> 32);
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            Slot &known = m_slots[slot];
            if (known.position < 0) {
                known = Slot{tag, static_cast<qint32>(position)};
                return true;
            }
            if (known.tag != tag)
                continue;
            buildKey(m_entries.at(known.position), m_other);
            if (key == QStringView(m_other.constData(), m_other.size()))
                return false;
        }
    }

private:
    struct Slot
    {
        quint32 tag;
        qint32 position;
    };

    const QList<OTPImportEntry> &m_entries;
    std::vector<Slot> m_slots;
    QVarLengthArray<char16_t, 256> m_key;
    QVarLengthArray<char16_t, 256> m_other;
};

// The rows of the text as entries, duplicates kept. Counts skipped rows in
// `report`; past maxRows data rows it stops and sets the refusal.
QList<OTPImportEntry> parseRows(QStringView text, QChar delimiter, CsvImport &report)
{
    QList<OTPImportEntry> entries;

    QStringView all = text;
    // A byte-order mark is an encoding artefact, not part of the first header cell.
    if (all.startsWith(QChar(0xFEFF)))
        all = all.sliced(1);

    CellSplitter splitter;
    bool firstRow = true;
    bool hasHeader = false;
    std::optional<qsizetype> serviceIndex;
    std::optional<qsizetype> accountIndex;
    std::optional<qsizetype> headerSecretIndex;
    int dataRows = 0;

    // False once the file is refused.
    const auto takeRow = [&](const Cells &row) {
        for (const QStringView cell : row) {
            if (cell.size() > OTPImportService::maxFieldChars) {
                ++report.longFieldRows;
                return true;
            }
        }
        if (firstRow) {
            firstRow = false;
            QStringList lower;
            lower.reserve(row.size());
            for (const QStringView cell : row)
                lower.append(cell.toString().toLower());
            headerSecretIndex = findHeaderIndex(lower, secretWords());
            if (headerSecretIndex) {
                hasHeader = true;
                serviceIndex = findHeaderIndex(lower, serviceWords());
                accountIndex = findHeaderIndex(lower, accountWords());
                return true;
            }
        }
        if (++dataRows > OTPImportService::maxRows) {
            report.refusal = CsvImport::Refusal::TooManyRows;
            return false;
        }

        // Secret: the header's column, or else the first cell that looks like one.
        std::optional<QString> secret;
        qsizetype secretIndex = -1;
        if (hasHeader) {
            if (*headerSecretIndex < row.size()) {
                secretIndex = *headerSecretIndex;
                secret = secretOf(row[secretIndex]);
            }
            // The column is known, so this row meant to carry a secret.
            if (!secret)
                ++report.invalidSecretRows;
        } else {
            for (qsizetype i = 0; i < row.size() && !secret; ++i) {
                secret = secretOf(row[i]);
                secretIndex = i;
            }
        }
        if (!secret)
            return true;

        // Service: its column, or the first cell unless that one holds the secret.
        std::optional<QStringView> service = usableCell(row, serviceIndex);
        if (!service && secretIndex != 0 && !row[0].isEmpty())
            service = row[0];
        if (!service)
            return true;

        std::optional<QString> label;
        if (const auto cell = usableCell(row, accountIndex))
            label = cell->toString();
        else
            label = guessAccountLabel(row, secretIndex, *service);

        QString serviceText = service->toString();
        entries.emplaceBack(OTPImportEntry{serviceText, *std::move(secret), serviceText, std::move(label), {}});
        return true;
    };

    const qsizetype size = all.size();
    qsizetype pos = 0;
    while (pos <= size) {
        qsizetype end = all.indexOf(u'\n', pos);
        if (end < 0)
            end = size;
        // Trimming also removes the carriage return of a CRLF line end.
        const QStringView line = trim(all.sliced(pos, end - pos));
        pos = end + 1;
        if (line.isEmpty())
            continue;
        const Cells &row = splitter.split(line, delimiter);
        if (row.size() >= 2 && !takeRow(row))
            return {};
    }
    return entries;
}

} // namespace

QList<OTPImportEntry> OTPImportService::parseCsv(const QString &text)
{
    return parseCsvChecked(text).entries;
}

CsvImport OTPImportService::parseCsvChecked(const QString &text)
{
    CsvImport report;
    QList<OTPImportEntry> rows = parseRows(text, u',', report);
    if (report.refusal == CsvImport::Refusal::None)
        report.entries = _dedupe(std::move(rows));
    return report;
}

CsvImport OTPImportService::readCsvFile(const QString &path)
{
    const auto refused = [](CsvImport::Refusal refusal) {
        CsvImport report;
        report.refusal = refusal;
        return report;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(CsvImport::Refusal::Unreadable);
    if (file.size() > maxFileBytes)
        return refused(CsvImport::Refusal::FileTooLarge);
    // Read one byte past the limit: a pipe or a growing file reports no true size.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refused(CsvImport::Refusal::Unreadable);
    if (bytes.size() > maxFileBytes)
        return refused(CsvImport::Refusal::FileTooLarge);
    QStringDecoder decoder(QStringDecoder::Utf8);
    return parseCsvChecked(decoder(bytes));
}

QString OTPImportService::refusalText(CsvImport::Refusal refusal)
{
    switch (refusal) {
    case CsvImport::Refusal::None:
        break;
    case CsvImport::Refusal::Unreadable:
        return u"Could not read that CSV file."_s;
    case CsvImport::Refusal::FileTooLarge:
        return u"This CSV file is larger than 16 MiB."_s;
    case CsvImport::Refusal::TooManyRows:
        return u"This CSV file has more than 100,000 rows."_s;
    }
    return {};
}

QList<OTPImportEntry> OTPImportService::_parseDelimitedRows(const QString &text, QChar delimiter)
{
    CsvImport report;
    return parseRows(text, delimiter, report);
}

QStringList OTPImportService::_splitDelimitedLine(const QString &line, QChar delimiter)
{
    CellSplitter splitter;
    const Cells &cells = splitter.split(line, delimiter);
    QStringList out;
    out.reserve(cells.size());
    for (const QStringView cell : cells)
        out.append(cell.toString());
    return out;
}

std::optional<qsizetype> OTPImportService::_findHeaderIndex(const QStringList &cells, const QSet<QString> &words)
{
    return findHeaderIndex(cells, words);
}

std::optional<QString> OTPImportService::_guessAccountLabel(const QStringList &row, qsizetype secretIndex,
                                                            const QString &service)
{
    Cells cells;
    for (const QString &cell : row)
        cells.append(trim(cell));
    return guessAccountLabel(cells, secretIndex, service);
}

QList<OTPImportEntry> OTPImportService::_dedupe(QList<OTPImportEntry> entries)
{
    // Kept entries move to the front; the set refers to them by position.
    KeySet seen(entries, entries.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!seen.insert(entries.at(i), kept))
            continue;
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    if (kept != entries.size())
        entries.resize(kept);
    return entries;
}
