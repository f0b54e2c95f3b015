/*
 * Builds the site's answers as fixed routes on the base server, which is already serving when this
 * constructor runs; until a route is set, its path gets the 404. Setting a page or installer again
 * replaces the route, so a test can change the site between two requests. Installers are signed
 * with a key pair made per instance, so a client has to be given publicKeyBase64() of this very
 * object. Code that runs on the server's threads holds shared pointers or copies instead of this
 * object, because the base class stops those threads only after the members here are gone.
 */
#include "fakes/fakewebsite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <httplib.h>
#include <sodium.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

const std::string kApps = "/corvantix-apps/";

QByteArray jsonText(const QString &text)
{
    // An array's one element, unwrapped: Qt escapes control characters too.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cuts the two brackets and keeps the quotes: a"b becomes ["a\"b"], 8 bytes, and the middle 6
    // are "a\"b".
    return array.mid(1, array.size() - 2);
}

} // namespace

FakeWebsite::FakeWebsite()
{
    // sodium_init returns 1 when the library was started before, for instance by an earlier
    // FakeWebsite, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("fake web site: libsodium cannot start");
    m_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    m_secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_publicKey.data()),
                        reinterpret_cast<unsigned char *>(m_secretKey.data()));
    // The defaults are no update and two pages without links. Release notes and installers have no
    // default, so they answer 404 until they are set.
    setUpdateCheckAnswer(updateAnswer(Update::None));
    setDownloadsPage({});
    setArchivePage({});
    serveRatings();
}

FakeWebsite::~FakeWebsite()
{
    // Slow downloads still being sent end at their next piece.
    m_closing->store(true);
}

QString FakeWebsite::appsBase() const
{
    // baseUrl() ends with a slash, so the leading one of kApps is left out here.
    return baseUrl() + QStringLiteral("corvantix-apps/");
}

QString FakeWebsite::publicKeyBase64() const
{
    return QString::fromLatin1(m_publicKey.toBase64());
}

QByteArray FakeWebsite::signatureBase64(const QByteArray &content) const
{
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    // The length pointer may be null because a detached signature has a fixed size: 64 bytes,
    // which make 88 Base64 characters.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(content.constData()),
                         static_cast<unsigned long long>(content.size()),
                         reinterpret_cast<const unsigned char *>(m_secretKey.constData()));
    return signature.toBase64();
}

void FakeWebsite::setUpdateCheckAnswer(const QByteArray &json, int status)
{
    reply("GET", kApps + "api/update-check/", status, json);
}

QByteArray FakeWebsite::updateAnswer(Update kind, const QString &downloadUrl, const QString &releaseNotes)
{
    const bool available = kind != Update::None;
    // Starting from a QByteArray makes each following + append to it; two plain literals cannot be
    // added. Update::Optional gives 1.6.14, build 29 and force_update false, while Update::Forced
    // also sets force_update and a reason. Only the two texts passed in need jsonText().
    return QByteArray("{\"current_version\": \"1.6.13\", \"current_build_number\": 28, ")
           + "\"latest_version\": \"" + (available ? "1.6.14" : "1.6.13") + "\", "
           + "\"latest_build_number\": " + (available ? "29" : "28") + ", "
           + "\"update_available\": " + (available ? "true" : "false") + ", "
           + "\"force_update\": " + (kind == Update::Forced ? "true" : "false") + ", "
           + "\"reason\": " + (kind == Update::Forced ? "\"Security fix\"" : "\"\"") + ", "
           + "\"download_url\": " + jsonText(downloadUrl) + ", "
           + "\"downloads_page_url\": \"https://corvantix.example/corvantix-apps/downloads/\", "
           + "\"release_notes\": " + jsonText(releaseNotes) + ", \"platform\": \"linux\"}";
}

QByteArray FakeWebsite::notesPage(const QList<NotesLink> &links)
{
    QByteArray page = "<html><body><h1>Downloads</h1><ul>\n";
    for (const NotesLink &link : links) {
        // Version "1.0.0", build "1" and id 1 give openNotes('1.0.0','1',1). The id is the number
        // under which setReleaseNotes() serves the notes.
        page += "<li><a href=\"#\" onclick=\"openNotes('" + link.version.toUtf8() + "','" + link.build.toUtf8()
                + "'," + QByteArray::number(link.id) + ")\">" + link.version.toUtf8() + "</a></li>\n";
    }
    return page + "</ul></body></html>";
}

void FakeWebsite::setDownloadsPage(const QList<NotesLink> &links, int status)
{
    reply("GET", kApps + "downloads/", status, notesPage(links), "text/html");
}

void FakeWebsite::setArchivePage(const QList<NotesLink> &links, int status)
{
    reply("GET", kApps + "downloads/archive/", status, notesPage(links), "text/html");
}

void FakeWebsite::setReleaseNotes(int id, const QByteArray &json, int status)
{
    reply("GET", kApps + "release-notes/" + std::to_string(id) + "/", status, json);
}

std::string FakeWebsite::filePath(const QString &fileName)
{
    return kApps + "files/" + fileName.toStdString();
}

QString FakeWebsite::publishInstaller(const QString &fileName, const QByteArray &content, Signature signature,
                                      int chunkDelayMs)
{
    const std::string path = filePath(fileName);
    if (chunkDelayMs <= 0) {
        reply("GET", path, 200, content, "application/octet-stream");
    } else {
        // The handler takes its own share of the flag, so it can still read it while the base
        // destructor waits for the server thread.
        const auto closing = m_closing;
        route("GET", path, [content, chunkDelayMs, closing](const httplib::Request &, httplib::Response &response) {
            response.status = 200;
            response.set_content_provider(
                static_cast<size_t>(content.size()), "application/octet-stream",
                [content, chunkDelayMs, closing](size_t offset, size_t length, httplib::DataSink &sink) {
                    if (closing->load())
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(chunkDelayMs));
                    const size_t piece = std::min<size_t>(length, 16 * 1024);
                    return sink.write(content.constData() + offset, piece);
                });
        });
    }
    const std::string sigPath = path + ".sig";
    switch (signature) {
    case Signature::Good:
        // The line break at the end means a client has to trim the text before a strict Base64
        // decoder accepts it.
        reply("GET", sigPath, 200, signatureBase64(content) + '\n', "text/plain");
        break;
    case Signature::Bad:
        // A well-formed signature of other bytes, so it decodes and fails only when checked
        // against the content.
        reply("GET", sigPath, 200, signatureBase64(content + "tampered"), "text/plain");
        break;
    case Signature::Missing:
        // Publishing the same name earlier may have left a signature route, which would still
        // answer.
        removeRoute("GET", sigPath);
        break;
    case Signature::NotBase64:
        reply("GET", sigPath, 200, "this is not a signature", "text/plain");
        break;
    }
    return baseUrl() + QString::fromStdString(path.substr(1));
}

QString FakeWebsite::failInstaller(const QString &fileName, int status)
{
    const std::string path = filePath(fileName);
    // Only the installer's route changes; a signature published under the same name stays.
    reply("GET", path, status, "<html>error</html>", "text/html");
    return baseUrl() + QString::fromStdString(path.substr(1));
}
