// Parsing a 10,000-row export against only splitting its text into lines. The ratio
// of the two times is the figure that matters: parseCsv must stay within 3x of the
// line split, so per-row work stays a small constant (no regex, few allocations).
#include "services/otpimportservice.h"

#include <QRandomGenerator>
#include <QString>

#include "ratio.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 10'000;

// A realistic export: header, services with and without quotes and commas, e-mail
// labels, secrets in upper case, lower case, in groups and padded; some duplicates.
QString makeCsv()
{
    static const QStringList services{u"GitHub"_s,    u"GitLab"_s,       u"Google"_s,  u"Amazon Web Services"_s,
                                      u"Dropbox"_s,   u"Bank, Online"_s, u"Proton"_s,  u"Cloud \"Pro\" Hosting"_s,
                                      u"Bitwarden"_s, u"Fastmail"_s,     u"Stripe"_s,  u"Zürich Versicherung"_s};
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QRandomGenerator rng(4242);   // fixed: the same text every run

    QString text = u"Service,Account,Secret\n"_s;
    for (int row = 0; row < kRows; ++row) {
        QString service = services[rng.bounded(services.size())];
        if (rng.bounded(4) == 0)
            service += u' ' + QString::number(row);
        const QString account = u"user%1@example.com"_s.arg(rng.bounded(5000));

        QString secret;
        const int length = rng.bounded(3) == 0 ? 32 : 16;
        for (int i = 0; i < length; ++i)
            secret += QLatin1Char(alphabet[rng.bounded(32)]);
        switch (rng.bounded(4)) {
        case 0:
            secret = secret.toLower();
            break;
        case 1:
            for (int i = secret.size() - 4; i > 0; i -= 4)
                secret.insert(i, u' ');
            break;
        case 2:
            secret += u"===="_s;
            break;
        default:
            break;
        }

        const bool quote = service.contains(u',') || service.contains(u'"') || rng.bounded(5) == 0;
        if (quote)
            text += u'"' + QString(service).replace(u"\""_s, u"\"\""_s) + u'"';
        else
            text += service;
        text += u',' + account + u',';
        text += secret.contains(u' ') ? u'"' + secret + u'"' : secret;
        text += u"\r\n"_s;
    }
    return text;
}

const QString &csv()
{
    static const QString text = makeCsv();
    return text;
}

void BM_ParseCsv10k(benchmark::State &state)
{
    const QString &text = csv();
    qsizetype count = 0;
    for (auto _ : state) {
        QList<OTPImportEntry> entries = OTPImportService::parseCsv(text);
        count = entries.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(count);
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_ParseCsv10k)->Unit(benchmark::kMicrosecond);

// The reference: only finding the lines (QString::split keeps one string per line).
void BM_SplitLines10k(benchmark::State &state)
{
    const QString &text = csv();
    for (auto _ : state) {
        QStringList lines = text.split(u'\n');
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_SplitLines10k)->Unit(benchmark::kMicrosecond);

// A stricter reference: walking the lines as views without keeping them.
void BM_TokenizeLines10k(benchmark::State &state)
{
    const QString &text = csv();
    for (auto _ : state) {
        qsizetype lines = 0;
        for (const QStringView line : QStringView(text).tokenize(u'\n')) {
            benchmark::DoNotOptimize(line);
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_TokenizeLines10k)->Unit(benchmark::kMicrosecond);

} // namespace

CORVANTIX_RATIO("BM_ParseCsv10k", "BM_SplitLines10k", 3.0, "parseCsv 10k rows vs line split");
