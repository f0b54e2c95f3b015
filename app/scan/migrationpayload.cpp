/*
 * Turns the text of a transfer link into a batch of accounts, or into one sentence saying why it
 * is refused. parse peels the link in layers (scheme and host, the data value, percent-encoding,
 * Base64, then the Protobuf message) and stops at the first that fails. The batch numbers are
 * checked before any account is read. From there on a bad account no longer fails the link:
 * readAccount gives either an account or a reason, and the reason joins the refused list under the
 * account's display name.
 */
#include "scan/migrationpayload.h"

#include "migration.pb.h"
#include "models/base32secret.h"

using namespace Qt::StringLiterals;

namespace {

using Proto = cvx::migration::Payload;

constexpr QStringView kScheme = u"otpauth-migration://";
constexpr QStringView kHost = u"offline";

// RFC 4648 Base32 without padding, the form links carry secrets in.
QString base32(const std::string &bytes)
{
    static constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    // Eight bits a byte, five a character, rounded up: 10 bytes need (80 + 4) / 5 = 16 characters.
    out.reserve(qsizetype((bytes.size() * 8 + 4) / 5));
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        // At most 4 bits are left from the byte before, so no more than 12 matter at a time. Older
        // ones shift out of the 32-bit buffer or are masked off by 0x1f.
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += QChar(kAlphabet[(buffer >> bits) & 0x1f]);
        }
    }
    // The last bits are filled up with zeros on the right. The single byte 0xFF gives 31, then 111
    // widened to 11100 = 28, so "74".
    if (bits > 0)
        out += QChar(kAlphabet[(buffer << (5 - bits)) & 0x1f]);
    return out;
}

// The `data` value of the query, still percent-encoded; absent when missing.
std::optional<QStringView> dataValue(QStringView query)
{
    for (const QStringView pair : query.tokenize(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        // The first data pair wins. It is split at its first "=" only, so Base64 padding stays in
        // the value.
        if (equals >= 0 && pair.left(equals).compare(u"data", Qt::CaseInsensitive) == 0)
            return pair.mid(equals + 1);
    }
    return std::nullopt;
}

// The account, or the reason it is left out.
std::variant<OtpAuthLink, QString> readAccount(const Proto::Account &account)
{
    OtpAuthLink link;
    link.issuer = QString::fromStdString(account.issuer()).trimmed();
    const QString name = QString::fromStdString(account.name()).trimmed();
    const qsizetype colon = name.indexOf(u':');
    // "GitHub:alice" without an issuer becomes issuer GitHub, account alice. If the issuer is Work
    // instead, the name keeps its colon and stays whole.
    if (link.issuer.isEmpty() && colon >= 0) {
        link.issuer = name.left(colon).trimmed();
        link.accountName = name.mid(colon + 1).trimmed();
    } else if (colon >= 0 && name.left(colon).trimmed() == link.issuer) {
        // The issuer repeated in front of the name, as a link label writes it.
        link.accountName = name.mid(colon + 1).trimmed();
    } else {
        link.accountName = name;
    }

    if (account.secret().empty())
        return u"no secret"_s;
    link.secret = base32(account.secret());
    // The limit counts Base32 characters, not raw bytes, so this test has to follow the encoding.
    if (Base32Secret::isTooLong(link.secret))
        return MigrationPayload::secretTooLongReason();

    OtpParameters &p = link.parameters;
    // In this switch and the two below, an unset field takes the usual default: SHA-1, 6 digits,
    // time-based. A value outside the known ones is refused rather than guessed, since a wrong
    // setting gives codes that look right but are not accepted.
    switch (account.algorithm()) {
    case Proto::ALGORITHM_UNSET:
    case Proto::ALGORITHM_SHA1:
        p.algorithm = OtpParameters::Algorithm::Sha1;
        break;
    case Proto::ALGORITHM_SHA256:
        p.algorithm = OtpParameters::Algorithm::Sha256;
        break;
    case Proto::ALGORITHM_SHA512:
        p.algorithm = OtpParameters::Algorithm::Sha512;
        break;
    case Proto::ALGORITHM_MD5:
        return u"MD5 codes are not supported"_s;
    default:
        return u"unknown algorithm (%1)"_s.arg(int(account.algorithm()));
    }

    switch (account.digits()) {
    case Proto::DIGIT_COUNT_UNSET:
    case Proto::DIGIT_COUNT_SIX:
        p.digits = 6;
        break;
    case Proto::DIGIT_COUNT_EIGHT:
        p.digits = 8;
        break;
    default:
        return u"unknown number of digits (%1)"_s.arg(int(account.digits()));
    }

    switch (account.type()) {
    case Proto::OTP_TYPE_UNSET:
    case Proto::OTP_TYPE_TOTP:
        p.type = OtpParameters::Type::Totp;
        break;
    case Proto::OTP_TYPE_HOTP:
        p.type = OtpParameters::Type::Hotp;
        // Written unsigned by some exporters: a value past 2^63 reads negative.
        if (account.counter() < 0)
            return u"counter out of range"_s;
        p.counter = account.counter();
        break;
    default:
        return u"unknown code type (%1)"_s.arg(int(account.type()));
    }
    // The format has no period field: every time-based code here steps by 30 s.
    p.period = 30;
    return link;
}

// What the user knows an account by, for the list of those left out.
QString displayName(const Proto::Account &account, int position)
{
    const QString name = QString::fromStdString(account.name()).trimmed();
    if (!name.isEmpty())
        return name;
    const QString issuer = QString::fromStdString(account.issuer()).trimmed();
    // The position counts from 0, so a first account with neither name nor issuer is listed as
    // "Account 1".
    return issuer.isEmpty() ? u"Account %1"_s.arg(position + 1) : issuer;
}

} // namespace

std::variant<MigrationBatch, QString> MigrationPayload::parse(const QString &text)
{
    const QStringView link = QStringView(text).trimmed();
    if (!link.startsWith(kScheme, Qt::CaseInsensitive))
        return u"Not a transfer link."_s;
    const QStringView rest = link.mid(kScheme.size());
    const qsizetype question = rest.indexOf(u'?');
    QStringView host = question < 0 ? rest : rest.left(question);
    // "offline/?data=" is read like "offline?data=".
    if (host.endsWith(u'/'))
        host.chop(1);
    if (host.compare(kHost, Qt::CaseInsensitive) != 0)
        return u"The transfer link is not an offline export."_s;

    const auto data = dataValue(question < 0 ? QStringView() : rest.mid(question + 1));
    if (!data || data->isEmpty())
        return u"The transfer link has no data."_s;
    // Percent-decoding comes first, so "%2B" is already a plus and a "%20" is caught by the
    // replacement below.
    QByteArray base64 = QByteArray::fromPercentEncoding(data->toLatin1());
    // A "+" turned into a space by form decoding on the way here.
    base64.replace(' ', '+');
    // Without the abort option, characters outside the alphabet would be skipped and damaged text
    // could decode to other bytes.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return u"The transfer link's data is not valid Base64."_s;

    Proto payload;
    if (!payload.ParseFromArray((*decoded).constData(), int((*decoded).size())))
        return u"The transfer link's data is damaged."_s;
    if (payload.accounts_size() == 0)
        return u"The transfer link holds no accounts."_s;

    MigrationBatch batch;
    // Without a size the index is ignored too: the code stands alone as number 0 of 1.
    batch.batchSize = payload.batch_size() > 0 ? payload.batch_size() : 1;
    batch.batchIndex = payload.batch_size() > 0 ? payload.batch_index() : 0;
    batch.batchId = payload.batch_id();
    // MigrationCollector counts on this range: for size 3 only 0, 1 and 2 pass, so three different
    // codes make a full set.
    if (batch.batchIndex < 0 || batch.batchIndex >= batch.batchSize)
        return u"The transfer link's code number is out of range."_s;
    // This also bounds the collector's loop over the missing indexes.
    if (batch.batchSize > kMaxParts)
        return u"The transfer link claims %1 parts; an export has at most 1,000."_s.arg(batch.batchSize);

    for (int i = 0; i < payload.accounts_size(); ++i) {
        const Proto::Account &account = payload.accounts(i);
        auto result = readAccount(account);
        if (auto *accepted = std::get_if<OtpAuthLink>(&result))
            batch.accounts.append(std::move(*accepted));
        else
            batch.refused.append(u"%1: %2"_s.arg(displayName(account, i), std::get<QString>(result)));
    }
    // The batch is returned even if every account in it was refused, so its code number still
    // counts towards the export.
    return batch;
}
