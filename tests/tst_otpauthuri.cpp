/*
 * Feeds link texts to OtpAuthUri::parse and links to OtpAuthUri::write and compares the results.
 * parse returns a variant holding either an OtpAuthLink or a QString with the reason for refusal,
 * so the tests first ask which one they got. The table of accepted links serves two tests: one
 * checks each parsed field, the other writes the link and parses it again. Refusals, exact written
 * texts and names with colons have their own tables, and the tests share nothing but the constant
 * secret.
 */
#include "models/otpauthuri.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Sixteen Base32 characters hold 16 x 5 = 80 bits, exactly 10 bytes, so this secret needs no
// padding. Parsed secrets are compared in this upper-case form.
const QString kSecret = u"JBFHX9CSUMMI2IFV"_s;

// The defaults are what a link naming none of these values must parse to, so rows without them
// expect plain totp(). Type and counter keep whatever OtpParameters starts with.
OtpParameters totp(OtpParameters::Algorithm algorithm = OtpParameters::Algorithm::Sha1, int digits = 6,
                   int period = 30)
{
    OtpParameters p;
    p.algorithm = algorithm;
    p.digits = digits;
    p.period = period;
    return p;
}

// Algorithm, digits and period stay at the struct's own defaults. A parsed counter link therefore
// equals this only if the parser leaves its period untouched.
OtpParameters hotp(qint64 counter)
{
    OtpParameters p;
    p.type = OtpParameters::Type::Hotp;
    p.counter = counter;
    return p;
}

} // namespace

class TestOtpAuthUri final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validLinks_data();
    void validLinks();
    // QtTest finds a test's rows by its name plus _data, so forwarding runs every accepted link
    // through the round trip too. A row added to validLinks_data must also survive being written
    // and read back.
    void roundTrip_data() { validLinks_data(); }
    void roundTrip();
    void refusedLinks_data();
    void refusedLinks();
    void writtenForm_data();
    void writtenForm();
    void colonsInNamesSurvive_data();
    void colonsInNamesSurvive();
};

void TestOtpAuthUri::validLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QString>("account");
    QTest::addColumn<OtpParameters>("parameters");

    using A = OtpParameters::Algorithm;
    QTest::newRow("plain") << u"otpauth://totp/Example:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example"_s
                           << kSecret << u"Example"_s << u"alice@example.com"_s << totp();
    QTest::newRow("issuer only in the label")
        << u"otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV"_s << kSecret << u"Example"_s << u"alice"_s << totp();
    QTest::newRow("issuer only in the parameter")
        << u"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&issuer=Example"_s << kSecret << u"Example"_s << u"alice"_s
        << totp();
    // The label's issuer loses to the parameter but is still cut off the account: "Old Name:alice"
    // yields the account "alice".
    QTest::newRow("both: the parameter wins")
        << u"otpauth://totp/Old%20Name:alice?secret=JBFHX9CSUMMI2IFV&issuer=New%20Name"_s << kSecret
        << u"New Name"_s << u"alice"_s << totp();
    // Nothing follows the type, so issuer and account are both empty and the link is still
    // accepted.
    QTest::newRow("no label at all") << u"otpauth://totp?secret=JBFHX9CSUMMI2IFV"_s << kSecret << QString()
                                     << QString() << totp();
    // The two places decode differently: in the query "+" means a space, while the label spells it
    // %20. Both must give "Air Lines".
    QTest::newRow("+ in a value is a space, %20 in the label")
        << u"otpauth://totp/Air%20Lines:bob?secret=JBFHX9CSUMMI2IFV&issuer=Air+Lines"_s << kSecret
        << u"Air Lines"_s << u"bob"_s << totp();
    QTest::newRow("+ in the label is a plus sign")
        << u"otpauth://totp/bob+tag%40example.com?secret=JBFHX9CSUMMI2IFV"_s << kSecret << QString()
        << u"bob+tag@example.com"_s << totp();
    // An encoded colon separates issuer and account just as a plain one does, and the two %20
    // after it are dropped from the account.
    QTest::newRow("%3A separator, spaces before the account")
        << u"otpauth://totp/Big%20Firm%3A%20%20carol%40bigfirm.example?secret=JBFHX9CSUMMI2IFV"_s << kSecret
        << u"Big Firm"_s << u"carol@bigfirm.example"_s << totp();
    QTest::newRow("UTF-8 names") << u"otpauth://totp/Caf%C3%A9:z%C3%B6e?secret=JBFHX9CSUMMI2IFV"_s << kSecret
                                 << u"Café"_s << u"zöe"_s << totp();
    // "+" and %20 decode to spaces and are removed, as are the encoded and plain "=" signs. What
    // is left of mzxw, 6yt and boi is joined and upper-cased to MZXW6YTBOI.
    QTest::newRow("lower case secret with spaces and padding")
        << u"otpauth://totp/x?secret=mzxw+6yt%20boi%3D%3D=="_s << u"MZXW6YTBOI"_s << QString() << u"x"_s << totp();
    QTest::newRow("SHA256, 8 digits") << u"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=SHA256&digits=8"_s
                                      << kSecret << QString() << u"x"_s << totp(A::Sha256, 8);
    QTest::newRow("sha512 in lower case, 10 digits")
        << u"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=sha512&digits=10"_s << kSecret << QString() << u"x"_s
        << totp(A::Sha512, 10);
    QTest::newRow("7 digits, period 60")
        << u"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=7&period=60"_s << kSecret << QString() << u"x"_s
        << totp(A::Sha1, 7, 60);
    // hotp(42) has the default period, so storing the link's 60 would fail the comparison.
    QTest::newRow("hotp with counter, period ignored")
        << u"otpauth://hotp/Example:alice?secret=JBFHX9CSUMMI2IFV&issuer=Example&counter=42&period=60"_s << kSecret
        << u"Example"_s << u"alice"_s << hotp(42);
    // Zero is a real counter value and must not be mistaken for a missing one, which
    // refusedLinks_data expects to be refused.
    QTest::newRow("hotp at counter 0")
        << u"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=0"_s << kSecret << QString() << u"x"_s << hotp(0);
    QTest::newRow("totp ignores a counter")
        << u"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&counter=9"_s << kSecret << QString() << u"x"_s << totp();
    // All three values in the link give way to the fixed Steam parameters. The digits=5 here would
    // be refused on an ordinary totp link.
    QTest::newRow("steam type: its shape is forced")
        << u"otpauth://steam/Steam:gamer?secret=JBFHX9CSUMMI2IFV&issuer=Steam&digits=5&algorithm=SHA256&period=60"_s
        << kSecret << u"Steam"_s << u"gamer"_s << OtpParameters::steam();
    QTest::newRow("encoder=steam on a totp link")
        << u"otpauth://totp/Steam:gamer?secret=JBFHX9CSUMMI2IFV&encoder=steam&digits=5"_s << kSecret << u"Steam"_s
        << u"gamer"_s << OtpParameters::steam();
    // The key follows the scheme directly. It is upper-cased, and the issuer "Steam" is supplied
    // by the parser because the link has no place for one.
    QTest::newRow("steam:// key") << u"steam://jbswy3dpehpk3pxp"_s << kSecret << u"Steam"_s << QString()
                                  << OtpParameters::steam();
    // Covers an encoded JSON value, an encoded URL and a bare name without "=". None may cause a
    // refusal or leak into the known fields.
    QTest::newRow("unknown parameters ignored")
        << u"otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV&issuer=Example"
           u"&codeDisplay=%7B%22pinned%22%3Atrue%7D&image=https%3A%2F%2Fexample.com%2Flogo.png&flag"_s
        << kSecret << u"Example"_s << u"alice"_s << totp();
    // Exactly at the length limit; the 1,025 row in refusedLinks_data is the first length beyond
    // it.
    QTest::newRow("secret of 1,024 characters") << u"otpauth://totp/x?secret="_s + QString(1024, u'A')
                                                << QString(1024, u'A') << QString() << u"x"_s << totp();
    // The parameter name SECRET is matched without regard to case as well, and the outer spaces
    // are trimmed before the scheme is examined.
    QTest::newRow("upper-case scheme and type, white space around")
        << u"  OTPAUTH://TOTP/Example:alice?SECRET=JBFHX9CSUMMI2IFV  "_s << kSecret << u"Example"_s << u"alice"_s
        << totp();
}

void TestOtpAuthUri::validLinks()
{
    // QFETCH looks a column up by this name and type at run time, so a change here must be matched
    // in validLinks_data.
    QFETCH(QString, text);
    QFETCH(QString, secret);
    QFETCH(QString, issuer);
    QFETCH(QString, account);
    QFETCH(OtpParameters, parameters);

    const auto parsed = OtpAuthUri::parse(text);
    // QFAIL leaves the function, so the std::get below runs only when a link is held, and the
    // parser's reason appears in the test output.
    if (const auto *reason = std::get_if<QString>(&parsed))
        QFAIL(qPrintable(u"refused: "_s + *reason));
    const OtpAuthLink &link = std::get<OtpAuthLink>(parsed);
    QCOMPARE(link.secret, secret);
    QCOMPARE(link.issuer, issuer);
    QCOMPARE(link.accountName, account);
    QCOMPARE(link.parameters, parameters);
    QVERIFY(link.parameters.isValid());
}

void TestOtpAuthUri::roundTrip()
{
    QFETCH(QString, text);

    const auto parsed = OtpAuthUri::parse(text);
    QVERIFY(std::holds_alternative<OtpAuthLink>(parsed));
    const OtpAuthLink &link = std::get<OtpAuthLink>(parsed);
    // The written text may differ from the input, for example by spelling out defaults, so the
    // links are compared rather than the texts.
    const QString written = OtpAuthUri::write(link);
    const auto again = OtpAuthUri::parse(written);
    QVERIFY2(std::holds_alternative<OtpAuthLink>(again), qPrintable(written));
    QCOMPARE(std::get<OtpAuthLink>(again), link);
}

// Reasons are compared word for word, so rewording a message in the parser means changing its row
// here.
void TestOtpAuthUri::refusedLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    QTest::newRow("web link") << u"https://example.com/?secret=JBFHX9CSUMMI2IFV"_s << u"Not an otpauth link."_s;
    QTest::newRow("empty") << QString() << u"Not an otpauth link."_s;
    // The third slash leaves the place of the type empty; "x" is already the label.
    QTest::newRow("no type") << u"otpauth:///x?secret=JBFHX9CSUMMI2IFV"_s << u"The link has no code type."_s;
    QTest::newRow("motp type") << u"otpauth://motp/x?secret=JBFHX9CSUMMI2IFV"_s << u"Unsupported code type: motp."_s;
    QTest::newRow("missing secret") << u"otpauth://totp/x?issuer=Example"_s << u"The link has no secret."_s;
    QTest::newRow("empty secret") << u"otpauth://totp/x?secret=&issuer=Example"_s << u"The link has no secret."_s;
    // The digit 1 is not in the Base32 alphabet, which has A to Z and 2 to 7.
    QTest::newRow("bad Base32") << u"otpauth://totp/x?secret=JBSWY1DP"_s << u"The secret is not valid Base32."_s;
    QTest::newRow("secret of 1,025 characters") << u"otpauth://totp/x?secret="_s + QString(1025, u'A')
                                                << u"The secret is longer than 1,024 characters."_s;
    // 1 << 20 is 1,048,576 characters; the answer is the same as for one character too many.
    QTest::newRow("secret of 1 MiB") << u"otpauth://totp/x?secret="_s + QString(1 << 20, u'A')
                                     << u"The secret is longer than 1,024 characters."_s;
    QTest::newRow("steam:// without a key") << u"steam://"_s << u"The link has no secret."_s;
    QTest::newRow("MD5") << u"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=MD5"_s
                         << u"Unsupported algorithm: MD5."_s;
    QTest::newRow("digits 5") << u"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=5"_s << u"Digits must be 6 to 10."_s;
    // The counter is given so that the digits are the only fault in the link.
    QTest::newRow("digits 11") << u"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=1&digits=11"_s
                               << u"Digits must be 6 to 10."_s;
    QTest::newRow("digits not a number") << u"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=six"_s
                                         << u"Digits must be 6 to 10."_s;
    QTest::newRow("period 0") << u"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=0"_s
                              << u"The period must be at least 1 second."_s;
    QTest::newRow("negative period") << u"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=-30"_s
                                     << u"The period must be at least 1 second."_s;
    QTest::newRow("hotp without counter") << u"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV"_s
                                          << u"A counter-based link needs a counter."_s;
    QTest::newRow("negative counter") << u"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=-1"_s
                                      << u"The counter must be a whole number, 0 or more."_s;
    // A fraction is refused, not rounded or cut to 1.
    QTest::newRow("counter not a number") << u"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=1.5"_s
                                          << u"The counter must be a whole number, 0 or more."_s;
}

void TestOtpAuthUri::refusedLinks()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);

    const auto parsed = OtpAuthUri::parse(text);
    QVERIFY(std::holds_alternative<QString>(parsed));
    QCOMPARE(std::get<QString>(parsed), reason);
}

void TestOtpAuthUri::writtenForm_data()
{
    QTest::addColumn<OtpAuthLink>("link");
    QTest::addColumn<QString>("text");

    // Fixes the order of the parameters and shows that defaults are written out. Spaces become %20
    // in the label and in the issuer parameter alike, never "+".
    QTest::newRow("totp: every parameter, names encoded")
        << OtpAuthLink{kSecret, u"Example Bank"_s, u"jane.doe@example.com"_s, totp()}
        << u"otpauth://totp/Example%20Bank:jane.doe%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example%20Bank"
           u"&algorithm=SHA1&digits=6&period=30"_s;
    // An empty issuer leaves out both the label prefix with its colon and the issuer parameter.
    QTest::newRow("hotp: counter instead of period")
        << OtpAuthLink{kSecret, QString(), u"x"_s, hotp(7)}
        << u"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&algorithm=SHA1&digits=6&counter=7"_s;
    QTest::newRow("steam: its own type, nothing it fixes")
        << OtpAuthLink{kSecret, u"Steam"_s, u"gamer"_s, OtpParameters::steam()}
        << u"otpauth://steam/Steam:gamer?secret=JBFHX9CSUMMI2IFV&issuer=Steam"_s;
    // Left bare, "&" would end the issuer value and "+" would be read back as a space. The one
    // plain colon is the separator between issuer and account.
    QTest::newRow("reserved characters encoded, unreserved kept")
        << OtpAuthLink{kSecret, u"A&B+C"_s, u"a_b-c.d~e/f?"_s, totp(OtpParameters::Algorithm::Sha512, 8, 60)}
        << u"otpauth://totp/A%26B%2BC:a_b-c.d~e%2Ff%3F?secret=JBFHX9CSUMMI2IFV&issuer=A%26B%2BC"
           u"&algorithm=SHA512&digits=8&period=60"_s;
}

void TestOtpAuthUri::writtenForm()
{
    QFETCH(OtpAuthLink, link);
    QFETCH(QString, text);

    QCOMPARE(OtpAuthUri::write(link), text);
}

// Names with a colon cannot come from a parsed label, but can be typed: the
// written link must not turn a piece of the name into the issuer.
void TestOtpAuthUri::colonsInNamesSurvive_data()
{
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QString>("account");

    // Written simply as work:alice, this would read back as issuer "work" and account "alice".
    // Encoding the colon as %3A is not enough, since the parser separates on that too.
    QTest::newRow("colon in the account, no issuer") << QString() << u"work:alice"_s;
    QTest::newRow("colon in both") << u"Firm: West"_s << u"team:bob"_s;
    // Splitting the label Firm:East:carol at its first colon would give the account "East:carol".
    QTest::newRow("colon only in the issuer") << u"Firm:East"_s << u"carol"_s;
}

void TestOtpAuthUri::colonsInNamesSurvive()
{
    QFETCH(QString, issuer);
    QFETCH(QString, account);

    const OtpAuthLink link{kSecret, issuer, account, totp()};
    const auto parsed = OtpAuthUri::parse(OtpAuthUri::write(link));
    QVERIFY(std::holds_alternative<OtpAuthLink>(parsed));
    QCOMPARE(std::get<OtpAuthLink>(parsed), link);
}

// No application object is created, so tests here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestOtpAuthUri)
#include "tst_otpauthuri.moc"
