// The runner's start link: what a desktop's otpauth handler passes with %u.
#include "startlink.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Checks that taking a link out of the program's arguments returns the first accepted otpauth link
// and leaves behind the arguments meant for the app. QtTest runs take() once per row of
// take_data(), and a row gives the arguments, the link expected and the arguments expected to
// remain.
class TestStartLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void take_data();
    void take();
};

void TestStartLink::take_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("rest");

    const QString link = u"otpauth://totp/Example:alice%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example"_s;
    QTest::newRow("none") << QStringList{u"--data-dir"_s, u"/tmp/v"_s} << QString()
                          << QStringList{u"--data-dir"_s, u"/tmp/v"_s};
    QTest::newRow("alone") << QStringList{link} << link << QStringList();
    QTest::newRow("kept exactly, options left for the app")
        << QStringList{u"--data-dir=/tmp/v"_s, link} << link << QStringList{u"--data-dir=/tmp/v"_s};
    QTest::newRow("scheme in capitals") << QStringList{u"OTPAUTH://totp/A?secret=JBSWY3DP"_s}
                                        << u"OTPAUTH://totp/A?secret=JBSWY3DP"_s << QStringList();
    // The second link is dropped, not returned: two links go in, the first comes back and the rest
    // is empty.
    QTest::newRow("first of two, both taken out")
        << QStringList{link, u"otpauth://hotp/B?secret=JBSWY3DP&counter=1"_s} << link << QStringList();
    // The value after a bare --data-dir belongs to that option, so it stays even though it starts
    // like a link.
    QTest::newRow("a data folder's value is not a link")
        << QStringList{u"--data-dir"_s, u"otpauth://x"_s} << QString()
        << QStringList{u"--data-dir"_s, u"otpauth://x"_s};
    // The second argument has the right scheme but no "//" after it, which is not enough.
    QTest::newRow("other schemes stay") << QStringList{u"https://example.com/"_s, u"otpauth:totp"_s} << QString()
                                        << QStringList{u"https://example.com/"_s, u"otpauth:totp"_s};
    QTest::newRow("a line break is no link") << QStringList{u"otpauth://totp/A\n?secret=JBSWY3DP"_s} << QString()
                                             << QStringList{u"otpauth://totp/A\n?secret=JBSWY3DP"_s};
    // 24 characters of prefix plus 8192 of secret make 8216; a refused link stays among the
    // arguments.
    const QString huge = u"otpauth://totp/A?secret="_s + QString(8192, u'A');
    QTest::newRow("over the cap") << QStringList{huge} << QString() << QStringList{huge};
}

void TestStartLink::take()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, link);
    QFETCH(QStringList, rest);

    QCOMPARE(StartLink::take(arguments), link);
    // take() edits the list in place, so this must run after the call above.
    QCOMPARE(arguments, rest);
}

QTEST_GUILESS_MAIN(TestStartLink)
#include "tst_startlink.moc"
