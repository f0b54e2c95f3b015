#pragma once

#include "fakes/fakehttpserver.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>

// The maker's web site on loopback: the update check, the downloads pages with their
// openNotes(...) calls, release notes, installers with detached Ed25519 signatures
// made with a key pair generated when the site starts, and the ratings endpoints
// keeping one review per reviewer key and platform.
class FakeWebsite final : public FakeHttpServer
{
public:
    enum class Update { None, Optional, Forced };
    enum class Signature { Good, Bad, Missing, NotBase64 };

    struct NotesLink
    {
        QString version;
        QString build;
        int id = 0;
    };

    FakeWebsite();
    ~FakeWebsite() override;

    // baseUrl() + "corvantix-apps/"
    [[nodiscard]] QString appsBase() const;
    // Base64 of the public key that checks this site's installers.
    [[nodiscard]] QString publicKeyBase64() const;
    // Base64 of the detached signature of `content` (what a ".sig" file holds).
    [[nodiscard]] QByteArray signatureBase64(const QByteArray &content) const;

    // The update check answers `json` with status 200 (or `status`).
    void setUpdateCheckAnswer(const QByteArray &json, int status = 200);
    // An answer of the given kind for an installed 1.6.13 build 28.
    [[nodiscard]] static QByteArray updateAnswer(Update kind, const QString &downloadUrl = {},
                                                 const QString &releaseNotes = {});

    // The downloads page and the archive: an HTML page calling openNotes(...) per link.
    void setDownloadsPage(const QList<NotesLink> &links, int status = 200);
    void setArchivePage(const QList<NotesLink> &links, int status = 200);
    [[nodiscard]] static QByteArray notesPage(const QList<NotesLink> &links);
    void setReleaseNotes(int id, const QByteArray &json, int status = 200);

    // Serves `content` under files/<fileName> and its signature under files/<fileName>.sig;
    // returns the download address. With a chunk delay it is sent in 16 KiB pieces,
    // one every `chunkDelayMs`, and stops when the client goes away.
    QString publishInstaller(const QString &fileName, const QByteArray &content,
                             Signature signature = Signature::Good, int chunkDelayMs = 0);
    // files/<fileName> answers `status`; returns the download address.
    QString failInstaller(const QString &fileName, int status);
    [[nodiscard]] static std::string filePath(const QString &fileName);

    // Ratings. Paths under the apps base: "api/ratings/", "api/ratings/me/",
    // "api/ratings/submit/", "api/ratings/delete/".
    [[nodiscard]] static std::string ratingsPath(const char *endpoint = "");
    // The name the service shows for a reviewer who has not rated yet.
    void setKnownName(const QString &reviewerKey, const QString &name);
    // Stores `ratingJson` (an object) as the review of `reviewerKey` on `platform`.
    void putRating(const QString &reviewerKey, const QString &platform, const QByteArray &ratingJson);
    // The stored review as compact JSON; empty when there is none.
    [[nodiscard]] QByteArray storedRating(const QString &reviewerKey, const QString &platform) const;

private:
    struct Ratings;
    void serveRatings();

    QByteArray m_publicKey;
    QByteArray m_secretKey;
    std::shared_ptr<std::atomic_bool> m_closing = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<Ratings> m_ratings;
};
