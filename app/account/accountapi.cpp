/*
 * Picks the account service address and decides whether requests may go there: a non-blank
 * environment value wins over the build setting, and plain HTTP passes only for the local machine.
 */
#include "account/accountapi.h"

#include "appconfig.h"

#include <QHostAddress>

namespace AccountApi {

QUrl baseUrl()
{
    QString base = qEnvironmentVariable("CORVANTIX_ACCOUNT_API_BASE").trimmed();
    if (base.isEmpty())
        base = QString::fromUtf8(AppConfig::accountApiBase);
    if (!base.endsWith(u'/'))
        base += u'/';
    return QUrl(base);
}

QString insecureBaseReason(const QUrl &base)
{
    const QString scheme = base.scheme().toLower();
    if (scheme == u"https")
        return {};
    if (scheme == u"http") {
        const QString host = base.host();
        const QHostAddress address(host);
        if (host.compare(u"localhost", Qt::CaseInsensitive) == 0 || (!address.isNull() && address.isLoopback()))
            return {};
    }
    return QStringLiteral("The account service address must use HTTPS: %1").arg(base.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
}

} // namespace AccountApi
