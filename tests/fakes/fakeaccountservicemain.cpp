// fake-account-service --port N: the in-memory account service on loopback for
// development runs of the app and the CLI. E-mailed codes are printed here.
#include "fakes/fakeaccountservice.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("In-memory account service on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption userOption(QStringLiteral("user"),
                                        QStringLiteral("Add a user NAME:EMAIL:PASSWORD (repeatable)."),
                                        QStringLiteral("spec"));
    const QCommandLineOption textOption(
        QStringLiteral("free-text"),
        QStringLiteral("Every user's bio, one notification and one more device label are TEXT."),
        QStringLiteral("TEXT"));
    parser.addOption(portOption);
    parser.addOption(userOption);
    parser.addOption(textOption);
    parser.process(app);

    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    // toInt reports failure through ok and returns 0, so without the ok test "--port abc" would
    // pass as 0 and listen on any free port. Usage errors exit with 2, runtime failures with 1.
    if (!ok || port < 0 || port > 65535) {
        std::fprintf(stderr, "fake-account-service: --port takes 0..65535\n");
        return 2;
    }
    try {
        FakeAccountService service(port);
        // The flush matters when stdout is a pipe or file: it is then block-buffered, and a code
        // would stay unseen while main sits in wait().
        service.setMailer([](const QString &to, const QString &subject, const QString &code) {
            std::printf("mail to %s: %s: %s\n", qPrintable(to), qPrintable(subject), qPrintable(code));
            std::fflush(stdout);
        });
        for (const QString &spec : parser.values(userOption)) {
            // Empty parts count, so "a::c" passes with an empty e-mail, while a colon inside the
            // password ("a:b:c:d") makes four parts and is refused.
            const QStringList parts = spec.split(QLatin1Char(':'));
            if (parts.size() != 3) {
                std::fprintf(stderr, "fake-account-service: --user takes NAME:EMAIL:PASSWORD\n");
                return 2;
            }
            service.addUser(parts.at(0), parts.at(1), parts.at(2));
            if (parser.isSet(textOption))
                service.fillWithText(parts.at(0), parser.value(textOption));
            std::printf("user %s recovery codes: %s\n", qPrintable(parts.at(0)),
                        qPrintable(service.recoveryCodes(parts.at(0)).join(QLatin1Char(' '))));
        }
        // The constructor has already started the server, so this line marks the point where the
        // users exist as well. baseUrl() holds the port really bound, which is how a caller learns
        // it after "--port 0".
        std::printf("listening on %s (CORVANTIX_ACCOUNT_API_BASE=%s)\n", qPrintable(service.baseUrl()),
                    qPrintable(service.apiBase()));
        std::fflush(stdout);
        // Blocks by joining the server thread, which keeps service in scope while requests are
        // handled.
        service.wait();
    } catch (const std::exception &e) {
        // A port that cannot be bound ends up here, as the exception from the server's
        // constructor.
        std::fprintf(stderr, "fake-account-service: %s\n", e.what());
        return 1;
    }
    return 0;
}
