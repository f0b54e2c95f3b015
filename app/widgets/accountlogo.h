#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The tile colours and the mark (a short text or an AppIcon name) of one account's badge.
struct AccountBrandSpec
{
    QColor background;
    QColor foreground;
    QString label; // text mark; empty when the mark is an icon
    QString icon;  // AppIcon name; empty when the mark is a text

    // First matching row of the brand table for the trimmed, lower-cased service name;
    // otherwise its first character (or the lock icon when empty) on the primary tint,
    // drawn in `mark` (the primary itself when not given).
    [[nodiscard]] static AccountBrandSpec fromService(const QString &service, const QColor &primary,
                                                      const QColor &mark = {});

    // {background, foreground, label, icon} for the badge view.
    [[nodiscard]] QVariantMap toVariantMap() const;

    friend bool operator==(const AccountBrandSpec &, const AccountBrandSpec &) = default;
};

// Answers the badge view's questions: which web domain an account's favicon comes
// from, where that favicon is fetched, and which brand mark stands in for it.
class AccountLogo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Uses the favicon service address the program was built with.
    explicit AccountLogo(QObject *parent = nullptr);
    // Fetches favicons from faviconServiceBase (an address ending with "/").
    explicit AccountLogo(QString faviconServiceBase, QObject *parent = nullptr);

    // Web domain guessed from the service name, then from the issuer; empty when none.
    Q_INVOKABLE QString _resolveLogoDomain(const QString &service, const QString &issuer) const;

    // "<base>s2/favicons?sz=128&domain_url=<domain>" with the domain percent-encoded,
    // so a service name can never add query parameters; empty for an empty domain.
    Q_INVOKABLE QString _faviconUrl(const QString &domain) const;

    // AccountBrandSpec::fromService as a map the view binds to.
    Q_INVOKABLE QVariantMap brandSpec(const QString &service, const QColor &primary, const QColor &mark = {}) const;

private:
    QString m_faviconServiceBase;
};
