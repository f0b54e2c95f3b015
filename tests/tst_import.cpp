/*
 * Checks how CSV text becomes a list of accounts, from splitting one line into cells up to reading
 * a whole file from disk. The tables of rows feed small test bodies that call static functions of
 * OTPImportService and Base32Secret and compare the results with exact values. The layers are
 * tested separately: cell splitting, the shape of a secret, rows before duplicates are removed,
 * then the full parse with its limits and counters. The tests share no state beyond constants, so
 * they can run singly or in any order.
 */
#include "models/base32secret.h"
#include "services/otpimportservice.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

using Entries = QList<OTPImportEntry>;

// Readable failures: QCOMPARE on lists prints the differing entry.
char *toString(const OTPImportEntry &e)
{
    // An empty label prints as a pair of quotes and an absent one as (none), so the two can be
    // told apart in a failure message.
    const QString text = u"{service=%1 secret=%2 issuer=%3 label=%4}"_s.arg(
        e.service, e.secret, e.issuer, e.accountLabel ? u'"' + *e.accountLabel + u'"' : u"(none)"_s);
    // QtTest releases the returned text with delete[], so it has to come from qstrdup and not from
    // a temporary byte array.
    return qstrdup(text.toUtf8().constData());
}

namespace {

// Builds an expected entry with the issuer equal to the service and the last member left empty.
// The label comes last here, although many of the CSV rows below have it in the middle.
OTPImportEntry entry(const QString &service, const QString &secret, std::optional<QString> label = std::nullopt)
{
    return OTPImportEntry{service, secret, service, std::move(label), {}};
}

// The normalised form: upper case, no blanks, no padding. Rows that write it in lower case or in
// groups must still yield this text.
const QString kSecret = u"JBFHX9CSUMMI2IFV"_s;

} // namespace

// QtTest runs a slot once per row of the slot with the same name plus _data, so both names must
// change together. rowsKeepDuplicatesUntilDedupe has no table and runs once.
class TestImport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseCsv_data();
    void parseCsv();
    void splitDelimitedLine_data();
    void splitDelimitedLine();
    void isBase32Secret_data();
    void isBase32Secret();
    void rowsKeepDuplicatesUntilDedupe();
    void limitsAndSkippedRows_data();
    void limitsAndSkippedRows();
    void fileSizeLimit_data();
    void fileSizeLimit();
};

// The expected value is the complete list in order, so a surplus, missing or moved entry fails the
// row just as a wrong field does.
void TestImport::parseCsv_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Entries>("expected");

    // Header detection and columns.
    QTest::newRow("header with e-mail and grouped lower-case secret")
        << u"Service,Account,Secret\nGitHub,me@example.com,jbsw y3dp ehpk 3pxp\n"_s
        << Entries{entry(u"GitHub"_s, kSecret, u"me@example.com"_s)};
    QTest::newRow("header words with spaces and mixed case")
        << u"  SERVICE NAME , Account Label ,  Secret Key \nGitHub,octocat,JBFHX9CSUMMI2IFV"_s
        << Entries{entry(u"GitHub"_s, kSecret, u"octocat"_s)};
    QTest::newRow("quoted header")
        << u"\"Issuer\",\"Login\",\"TOTP Secret\"\nGitHub,me@example.com,JBFHX9CSUMMI2IFV"_s
        << Entries{entry(u"GitHub"_s, kSecret, u"me@example.com"_s)};
    QTest::newRow("columns in any order")
        << u"key,username,app\nJBFHX9CSUMMI2IFV,octocat,GitHub"_s
        << Entries{entry(u"GitHub"_s, kSecret, u"octocat"_s)};
    // Column 0 (name) beats column 2 (site), and column 1 (secret) beats column 3 (key). No cell
    // holds an e-mail address, so no label is guessed.
    QTest::newRow("first matching header cell wins")
        << u"name,secret,site,key\nGitHub,JBFHX9CSUMMI2IFV,GitLab,GEZDGNBVGY3TQOJQ"_s
        << Entries{entry(u"GitHub"_s, kSecret)};
    // The address serves twice here: as first cell it stands in for the service, and the Account
    // column names it as the label.
    QTest::newRow("no service column takes the first cell")
        << u"Account,Secret\nme@example.com,JBFHX9CSUMMI2IFV"_s
        << Entries{entry(u"me@example.com"_s, kSecret, u"me@example.com"_s)};
    // The first cell is the secret itself and must not end up as a service name, so the row is
    // dropped.
    QTest::newRow("no service column and the secret first gives nothing")
        << u"Secret,Account\nJBFHX9CSUMMI2IFV,me@example.com"_s << Entries{};
    QTest::newRow("blank service cell falls back to the first cell")
        << u"Account,Service,Secret\nme@example.com, ,JBFHX9CSUMMI2IFV"_s
        << Entries{entry(u"me@example.com"_s, kSecret, u"me@example.com"_s)};
    QTest::newRow("blank service cell with the secret first gives nothing")
        << u"Secret,Service\nJBFHX9CSUMMI2IFV,"_s << Entries{};
    // With a secret column known, cells are not searched for a secret: "nope" fails and Backup is
    // not tried. Without a header the search does happen, as in the "first secret-like cell" row
    // below.
    QTest::newRow("header secret column decides even when another cell looks like one")
        << u"Service,Secret,Backup\nGitHub,nope,JBFHX9CSUMMI2IFV"_s << Entries{};
    QTest::newRow("row too short for the header secret column")
        << u"Service,Account,Secret\nGitHub,me@example.com"_s << Entries{};
    QTest::newRow("blank account cell guesses the label")
        << u"Service,Account,Secret,Note\nGitHub,,JBFHX9CSUMMI2IFV,me@example.com"_s
        << Entries{entry(u"GitHub"_s, kSecret, u"me@example.com"_s)};
    QTest::newRow("header without account column guesses the label")
        << u"Service,Secret,Notes\nGitHub,JBFHX9CSUMMI2IFV,me@example.com"_s
        << Entries{entry(u"GitHub"_s, kSecret, u"me@example.com"_s)};
    QTest::newRow("header only") << u"Service,Account,Secret\n"_s << Entries{};
    // Left in place, the mark would stick to the first header cell, which would then no longer
    // read "Service".
    QTest::newRow("byte-order mark before the header")
        << u"\uFEFFService,Secret\nGitHub,JBFHX9CSUMMI2IFV"_s << Entries{entry(u"GitHub"_s, kSecret)};

    // Without a header.
    QTest::newRow("service then secret, no label")
        << u"GitHub,JBFHX9CSUMMI2IFV"_s << Entries{entry(u"GitHub"_s, kSecret)};
    QTest::newRow("secret first then service gives nothing") << u"JBFHX9CSUMMI2IFV,GitHub"_s << Entries{};
    QTest::newRow("e-mail after the secret is the label")
        << u"GitHub,JBFHX9CSUMMI2IFV,me@example.com"_s
        << Entries{entry(u"GitHub"_s, kSecret, u"me@example.com"_s)};
    QTest::newRow("e-mail before the secret is the label")
        << u"GitHub,me@example.com,JBFHX9CSUMMI2IFV"_s
        << Entries{entry(u"GitHub"_s, kSecret, u"me@example.com"_s)};
    // Differs from the header case above: a guessed label must not repeat the service, so the
    // label stays absent.
    QTest::newRow("e-mail in the first column is the service, not the label")
        << u"me@example.com,JBFHX9CSUMMI2IFV"_s << Entries{entry(u"me@example.com"_s, kSecret)};
    QTest::newRow("first e-mail other than the service is the label")
        << u"a@x.io,JBFHX9CSUMMI2IFV,a@x.io,b@x.io,c@x.io"_s
        << Entries{entry(u"a@x.io"_s, kSecret, u"b@x.io"_s)};
    QTest::newRow("first secret-like cell is the secret")
        << u"GitHub,n/a,JBFHX9CSUMMI2IFV,GEZDGNBVGY3TQOJQ"_s << Entries{entry(u"GitHub"_s, kSecret)};
    // The nine letters of the first cell all belong to the Base32 alphabet once upper-cased, so
    // that cell is taken as the secret and no service is left.
    QTest::newRow("long letters-only service name looks like a secret")
        << u"Microsoft,JBFHX9CSUMMI2IFV"_s << Entries{};
    // Taken as a header, this line would put the secret in column 0, where the next row holds the
    // service, and the account would be lost.
    QTest::newRow("single-cell first line is no header")
        << u"Secret\nGitHub,JBFHX9CSUMMI2IFV"_s << Entries{entry(u"GitHub"_s, kSecret)};

    // Secret rules.
    QTest::newRow("7 characters skipped") << u"GitHub,JBSWY3D"_s << Entries{};
    QTest::newRow("8 characters kept") << u"GitHub,JBSWY3DP"_s << Entries{entry(u"GitHub"_s, u"JBSWY3DP"_s)};
    // Padding counts towards the minimum of 8: six letters and two signs pass, while six letters
    // and one sign in the next row make 7 and fail.
    QTest::newRow("8 characters counting padding kept")
        << u"GitHub,ABCDEF=="_s << Entries{entry(u"GitHub"_s, u"ABCDEF=="_s)};
    QTest::newRow("7 characters with padding skipped") << u"GitHub,ABCDEF="_s << Entries{};
    QTest::newRow("trailing padding kept")
        << u"GitHub,jbswy3dpehpk3pxp===="_s << Entries{entry(u"GitHub"_s, kSecret + u"===="_s)};
    QTest::newRow("padding only is no secret") << u"GitHub,========"_s << Entries{};
    QTest::newRow("1,024 characters kept") << u"GitHub,"_s + QString(1024, u'A')
                                           << Entries{entry(u"GitHub"_s, QString(1024, u'A'))};
    QTest::newRow("1,025 characters skipped") << u"GitHub,"_s + QString(1025, u'A') << Entries{};
    QTest::newRow("padding inside skipped") << u"GitHub,JBSWY3DP=EHPK3PXP"_s << Entries{};
    QTest::newRow("digit outside 2-7 skipped") << u"GitHub,JBSWY3DPEHPK3PX1"_s << Entries{};
    // Blanks are removed before the check but hyphens are not, so this grouping fails where the
    // one with spaces and tabs passes.
    QTest::newRow("hyphen inside skipped") << u"GitHub,JBSW-Y3DP-EHPK-3PXP"_s << Entries{};
    QTest::newRow("tabs and spaces removed")
        << u"GitHub,\"JBSW Y3DP\tEHPK 3PXP\""_s << Entries{entry(u"GitHub"_s, kSecret)};

    // Splitting.
    QTest::newRow("quoted comma stays in the cell")
        << u"\"Bank, Online\",JBFHX9CSUMMI2IFV"_s << Entries{entry(u"Bank, Online"_s, kSecret)};
    QTest::newRow("doubled quotes give one")
        << u"\"The \"\"Best\"\" Bank\",JBFHX9CSUMMI2IFV"_s << Entries{entry(u"The \"Best\" Bank"_s, kSecret)};
    QTest::newRow("single-cell lines ignored")
        << u"JBFHX9CSUMMI2IFV\nGitHub\nGitLab,JBFHX9CSUMMI2IFV"_s << Entries{entry(u"GitLab"_s, kSecret)};
    QTest::newRow("CRLF line ends")
        << u"Service,Secret\r\nGitHub,JBFHX9CSUMMI2IFV\r\nGitLab,GEZDGNBVGY3TQOJQ\r\n"_s
        << Entries{entry(u"GitHub"_s, kSecret), entry(u"GitLab"_s, u"GEZDGNBVGY3TQOJQ"_s)};
    QTest::newRow("blank and white-space lines")
        << u"\n\n   \t\nGitHub,JBFHX9CSUMMI2IFV\n\n \n"_s << Entries{entry(u"GitHub"_s, kSecret)};
    // The text stays one line with three cells. The second holds the secret, the carriage return
    // and "GitLab"; the return goes as white space and the rest is upper-cased into one 22-letter
    // secret.
    QTest::newRow("lone carriage return does not end a line")
        << u"GitHub,JBFHX9CSUMMI2IFV\rGitLab,GEZDGNBVGY3TQOJQ"_s
        << Entries{entry(u"GitHub"_s, kSecret + u"GITLAB"_s)};
    // The open quote makes the first line a single cell, which is ignored. Quoting starts afresh
    // on the next line, so a quoted cell cannot run over a line end.
    QTest::newRow("unterminated quote does not reach the next line")
        << u"\"GitHub,JBFHX9CSUMMI2IFV\nGitLab,GEZDGNBVGY3TQOJQ"_s
        << Entries{entry(u"GitLab"_s, u"GEZDGNBVGY3TQOJQ"_s)};

    // Duplicates.
    QTest::newRow("same entry in other letter case once")
        << u"GitHub,Me@Example.com,JBFHX9CSUMMI2IFV\ngithub,me@example.COM,jbswy3dpehpk3pxp"_s
        << Entries{entry(u"GitHub"_s, kSecret, u"Me@Example.com"_s)};
    // The fourth and fifth lines... b and a repeat B and A in lower case and go; the result B, A,
    // C also shows that nothing is sorted.
    QTest::newRow("dedupe keeps first occurrence and order")
        << u"B,BBBBBBBB\nA,AAAAAAAA\nb,BBBBBBBB\nC,CCCCCCCC\na,AAAAAAAA"_s
        << Entries{entry(u"B"_s, u"BBBBBBBB"_s), entry(u"A"_s, u"AAAAAAAA"_s), entry(u"C"_s, u"CCCCCCCC"_s)};
    QTest::newRow("other label is no duplicate")
        << u"GitHub,a@x.io,JBFHX9CSUMMI2IFV\nGitHub,b@x.io,JBFHX9CSUMMI2IFV\nGitHub,JBFHX9CSUMMI2IFV"_s
        << Entries{entry(u"GitHub"_s, kSecret, u"a@x.io"_s), entry(u"GitHub"_s, kSecret, u"b@x.io"_s),
                   entry(u"GitHub"_s, kSecret)};
    // Padding is part of the comparison, so the second row stays. The third repeats the first and
    // goes, though another row lies between them.
    QTest::newRow("other secret is no duplicate")
        << u"GitHub,JBFHX9CSUMMI2IFV\nGitHub,JBFHX9CSUMMI2IFV==\nGitHub,JBFHX9CSUMMI2IFV"_s
        << Entries{entry(u"GitHub"_s, kSecret), entry(u"GitHub"_s, kSecret + u"=="_s)};
    // Folding ASCII letters alone would leave ü and Ü different and keep both rows.
    QTest::newRow("non-ASCII service compared case-blind")
        << u"Bücher,JBFHX9CSUMMI2IFV\nBÜCHER,JBFHX9CSUMMI2IFV"_s << Entries{entry(u"Bücher"_s, kSecret)};
    QTest::newRow("key is the joined text, pipes included")
        << u"Service,Account,Secret\na|b,c,JBFHX9CSUMMI2IFV\na,b|c,JBFHX9CSUMMI2IFV"_s
        << Entries{entry(u"a|b"_s, kSecret, u"c"_s)};

    // Nothing usable.
    QTest::newRow("empty text") << QString() << Entries{};
    QTest::newRow("only delimiters") << u",,,\n,\n"_s << Entries{};
    // The literal operator takes its length from the literal, so the leading null character does
    // not cut the text short.
    QTest::newRow("binary noise") << u"\u0000\u0001,\uFFFF\"\"\",\n\r\r"_s << Entries{};
}

void TestImport::parseCsv()
{
    QFETCH(QString, text);
    QFETCH(Entries, expected);

    QCOMPARE(OTPImportService::parseCsv(text), expected);
}

// The number of cells is the number of delimiters outside quotes plus one, so a line has at least
// one cell even when it is empty.
void TestImport::splitDelimitedLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells");

    QTest::newRow("two delimiters give three cells") << u"a,b,c"_s << QStringList{u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("empty cells kept") << u",,"_s << QStringList{u""_s, u""_s, u""_s};
    QTest::newRow("no delimiter gives one cell") << u"abc"_s << QStringList{u"abc"_s};
    QTest::newRow("empty line gives one empty cell") << u""_s << QStringList{u""_s};
    QTest::newRow("cells trimmed") << u"  a , b\t"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("quoted delimiter") << u"\"a,b\",c"_s << QStringList{u"a,b"_s, u"c"_s};
    // Trimming comes after the quotes are removed, so quotes do not protect blanks at the edges of
    // a cell.
    QTest::newRow("quoted cell trimmed inside") << u"\" a \",b"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("doubled quote inside quotes") << u"\"a\"\"b\",c"_s << QStringList{u"a\"b"_s, u"c"_s};
    // The outer two quotes open and close the cell; the inner two stand for one character.
    QTest::newRow("four quotes give one") << u"\"\"\"\""_s << QStringList{u"\""_s};
    QTest::newRow("empty quoted cell") << u"\"\",x"_s << QStringList{u""_s, u"x"_s};
    // Outside quotes the pair opens and closes at once and leaves no character, unlike the same
    // pair inside quotes two rows up.
    QTest::newRow("doubled quote outside quotes toggles twice") << u"a\"\"b,c"_s << QStringList{u"ab"_s, u"c"_s};
    QTest::newRow("quotes mid-cell are dropped") << u"a\"b,c\"d,e"_s << QStringList{u"ab,cd"_s, u"e"_s};
    // The last comma lies inside the open quote, so it is kept as text and starts no further cell.
    QTest::newRow("unterminated quote swallows the rest")
        << u"x,\"open, still open,"_s << QStringList{u"x"_s, u"open, still open,"_s};
    QTest::newRow("trailing quote alone") << u"a,\""_s << QStringList{u"a"_s, u""_s};
}

void TestImport::splitDelimitedLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, cells);

    QCOMPARE(OTPImportService::_splitDelimitedLine(line, u','), cells);
}

// The check takes the text as it stands. Lower case fails here yet passes in parseCsv, because a
// cell is upper-cased and stripped of blanks before it is judged.
void TestImport::isBase32Secret_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("secret");

    QTest::newRow("8 letters") << u"ABCDEFGH"_s << true;
    QTest::newRow("7 letters") << u"ABCDEFG"_s << false;
    QTest::newRow("6 letters and 2 padding") << u"ABCDEF=="_s << true;
    QTest::newRow("padding only") << u"========"_s << false;
    QTest::newRow("padding inside") << u"ABCD=EFGH"_s << false;
    QTest::newRow("lower case") << u"abcdefgh"_s << false;
    QTest::newRow("digit 1") << u"ABCDEFG1"_s << false;
    QTest::newRow("digits 2 to 7") << u"23456777"_s << true;
    // In Perl-style patterns $ also matches just before a final line end, so a check anchored that
    // way would wrongly accept this text.
    QTest::newRow("trailing new line") << u"ABCDEFGH\n"_s << false;
}

void TestImport::isBase32Secret()
{
    QFETCH(QString, text);
    QFETCH(bool, secret);

    QCOMPARE(Base32Secret::hasFileShape(text), secret);
}

// The row parser returns both spellings of the service; parseCsv would merge them into the first.
void TestImport::rowsKeepDuplicatesUntilDedupe()
{
    const QString text = u"GitHub,JBFHX9CSUMMI2IFV\ngithub,JBFHX9CSUMMI2IFV"_s;
    // The extra parentheses keep the comma between the two entries from splitting the macro's
    // arguments.
    QCOMPARE(OTPImportService::_parseDelimitedRows(text, u','),
             (Entries{entry(u"GitHub"_s, kSecret), entry(u"github"_s, kSecret)}));
    QCOMPARE(OTPImportService::_parseDelimitedRows(u"GitHub;JBFHX9CSUMMI2IFV"_s, u';'),
             Entries{entry(u"GitHub"_s, kSecret)});
}

void TestImport::limitsAndSkippedRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("invalidSecretRows");
    QTest::addColumn<int>("longFieldRows");
    QTest::addColumn<bool>("refused");

    const QString header = u"Service,Account,Secret\n"_s;
    // Numbered services keep the rows distinct, so removing duplicates cannot lower the count. The
    // longest row, S100000 with its commas, secret and line end, has 26 characters and fits the 32
    // reserved.
    const auto rows = [](int count) {
        QString text;
        text.reserve(count * 32);
        for (int i = 0; i < count; ++i)
            text += u"S"_s + QString::number(i) + u",,JBFHX9CSUMMI2IFV\n"_s;
        return text;
    };

    // Row C gives the one entry. A has digits outside 2-7, B is all zeros, D is blank and E ends
    // before the secret column, which makes four.
    QTest::newRow("secrets that give no code are counted under a header")
        << header + u"A,,JBSWY3DP 1890\nB,,0000\nC,,jbswy3dpehpk3pxp\nD,,\nE,me@x.io\n"_s << 1 << 4 << 0 << false;
    // One sign and seven of padding make the required 8, but a single Base32 letter carries 5
    // bits, less than one byte of key.
    QTest::newRow("one letter and padding has the shape but gives no code")
        << header + u"A,,A=======\n"_s << 0 << 1 << 0 << false;
    // Without a header no column claims to be the secret, so "hello" is not a bad secret, merely a
    // row without one.
    QTest::newRow("without a header a row with no secret-like cell is not counted")
        << u"A,hello\nB,JBFHX9CSUMMI2IFV\n"_s << 1 << 0 << 0 << false;
    QTest::newRow("field of 4,096 characters kept")
        << header + QString(4096, u'x') + u",,JBFHX9CSUMMI2IFV\n"_s << 1 << 0 << 0 << false;
    // The limit is inclusive at 4,096. The row for A counts as a long field and not as an invalid
    // secret, and B is still read.
    QTest::newRow("field of 4,097 characters skips only its row")
        << header + u"A,"_s + QString(4097, u'x') + u",JBFHX9CSUMMI2IFV\nB,,JBFHX9CSUMMI2IFV\n"_s << 1 << 0 << 1
        << false;
    QTest::newRow("an unused long cell skips the row too")
        << header + u"A,,JBFHX9CSUMMI2IFV,"_s + QString(5000, u'n') + u"\n"_s << 0 << 0 << 1 << false;
    // The long row is set aside before the header is looked for. Otherwise the real header would
    // be read as data.
    QTest::newRow("a long first row leaves the header to the next")
        << QString(5000, u'#') + u",x\n"_s + header + u"A,,JBFHX9CSUMMI2IFV\n"_s << 1 << 0 << 1 << false;
    // The header does not count towards the limit, so this text has 100,001 lines and is still
    // accepted.
    QTest::newRow("100,000 data rows after the header") << header + rows(100'000) << 100'000 << 0 << 0 << false;
    // A refusal covers the whole file: no first 100,000 entries are returned, and both counters
    // stay at zero.
    QTest::newRow("100,001 data rows refuse the file") << header + rows(100'001) << 0 << 0 << 0 << true;
    QTest::newRow("100,001 rows without a header refuse the file") << rows(100'001) << 0 << 0 << 0 << true;
}

void TestImport::limitsAndSkippedRows()
{
    QFETCH(QString, text);
    QFETCH(int, entries);
    QFETCH(int, invalidSecretRows);
    QFETCH(int, longFieldRows);
    QFETCH(bool, refused);

    const CsvImport parsed = OTPImportService::parseCsvChecked(text);
    QCOMPARE(parsed.refusal, refused ? CsvImport::Refusal::TooManyRows : CsvImport::Refusal::None);
    QCOMPARE(parsed.entries.size(), entries);
    QCOMPARE(parsed.invalidSecretRows, invalidSecretRows);
    QCOMPARE(parsed.longFieldRows, longFieldRows);
    // The plain call must agree with the checked one, also on refusal, where both give an empty
    // list.
    QCOMPARE(OTPImportService::parseCsv(text), parsed.entries);
}

void TestImport::fileSizeLimit_data()
{
    // A value streamed into a row must have exactly the column's type, hence the casts to qint64
    // and int below.
    QTest::addColumn<qint64>("size");   // -1: no file
    QTest::addColumn<int>("refusal");

    constexpr qint64 sixteenMiB = 16 * 1024 * 1024;
    QTest::newRow("exactly 16 MiB is read") << sixteenMiB << int(CsvImport::Refusal::None);
    QTest::newRow("one byte more is refused") << sixteenMiB + 1 << int(CsvImport::Refusal::FileTooLarge);
    QTest::newRow("missing file") << qint64(-1) << int(CsvImport::Refusal::Unreadable);
}

void TestImport::fileSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(int, refusal);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"export.csv"_s);
    // For -1 nothing is written, so the path names no file in the fresh folder.
    if (size >= 0) {
        // One account, then blank space up to the size.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray account = "Service,Secret\nGitHub,JBFHX9CSUMMI2IFV\n";
        file.write(account);
        // The account text is 39 bytes, so the 16 MiB row adds 16,777,177 spaces. They form one
        // blank last line, which gives no entry.
        file.write(QByteArray(size - account.size(), ' '));
        // Closing flushes the buffer; before that the size on disk could still be short.
        file.close();
        // The results of the writes are not looked at, so this is what proves the file has the
        // intended size.
        QCOMPARE(QFileInfo(path).size(), size);
    }

    const CsvImport read = OTPImportService::readCsvFile(path);
    QCOMPARE(int(read.refusal), refusal);
    QCOMPARE(read.entries.size(), refusal == int(CsvImport::Refusal::None) ? 1 : 0);
    // A refusal needs a text to show; for None the text is left open.
    QVERIFY(!OTPImportService::refusalText(read.refusal).isEmpty() || refusal == int(CsvImport::Refusal::None));
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
