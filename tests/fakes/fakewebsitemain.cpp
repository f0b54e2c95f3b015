// fake-website [--update none|optional|forced]: the maker's web site on loopback
// for development runs of the app: the update check with a signed installer, the
// installed version's release notes and the ratings endpoints.
#include "fakes/fakewebsite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

// Sets up one site from the options, prints where it listens and then blocks while the server
// thread answers. It returns 2 for bad arguments and 1 when the site cannot start.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The maker's web site on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption updateOption(QStringLiteral("update"),
                                          QStringLiteral("The update check's answer: none, optional or forced."),
                                          QStringLiteral("kind"), QStringLiteral("optional"));
    // This changes only the downloads page and its notes; the update check names 1.6.13 build 28
    // as current whatever is given here.
    const QCommandLineOption versionOption(QStringLiteral("installed"),
                                           QStringLiteral("VERSION:BUILD whose release notes are served."),
                                           QStringLiteral("version:build"), QStringLiteral("1.0.0:1"));
    parser.addOption(updateOption);
    parser.addOption(versionOption);
    parser.process(app);

    const QString kind = parser.value(updateOption);
    const QStringList installed = parser.value(versionOption).split(QLatin1Char(':'));
    // "1.0.0:1" splits into two parts and passes, while "1.0.0" gives one part and is refused.
    if ((kind != u"none" && kind != u"optional" && kind != u"forced") || installed.size() != 2) {
        std::fprintf(stderr, "fake-website: see --help\n");
        return 2;
    }
    try {
        FakeWebsite site;
        // Published first because the update answer needs the returned address. The 4 MiB go out
        // as 256 pieces of 16 KiB with 20 ms before each, so a download takes at least 5.12
        // seconds, long enough to watch its progress.
        const QString installer = site.publishInstaller(QStringLiteral("corvantix.deb"), QByteArray(4 << 20, 'u'),
                                                        FakeWebsite::Signature::Good, 20);
        const auto update = kind == u"forced"     ? FakeWebsite::Update::Forced
                            : kind == u"optional" ? FakeWebsite::Update::Optional
                                                  : FakeWebsite::Update::None;
        site.setUpdateCheckAnswer(FakeWebsite::updateAnswer(update, installer, QStringLiteral("- Faster sync")));
        // The id 1 has to match the one in setReleaseNotes() below, or the link leads to a 404.
        site.setDownloadsPage({{installed.at(0), installed.at(1), 1}});
        site.setReleaseNotes(1, R"({"notes": "The first release of Corvantix Authenticator."})");
        std::printf("listening on %s (CORVANTIX_SITE_BASE=%s)\n", qPrintable(site.baseUrl()),
                    qPrintable(site.baseUrl()));
        // The key pair is new on each start, so a key copied from an earlier run does not fit.
        std::printf("installers are signed with %s\n", qPrintable(site.publicKeyBase64()));
        // Output to a pipe or file is buffered, and wait() blocks, so without the flush the
        // address might not show up while the site runs.
        std::fflush(stdout);
        site.wait();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fake-website: %s\n", e.what());
        return 1;
    }
    return 0;
}
