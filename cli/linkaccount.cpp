/*
 * Builds an import entry from a parsed link, trimming both names first so that one made only of
 * spaces counts as missing.
 */
#include "linkaccount.h"

OTPImportEntry accountFromLink(const OtpAuthLink &link)
{
    const QString issuer = link.issuer.trimmed();
    const QString name = link.accountName.trimmed();
    OTPImportEntry entry;
    entry.secret = link.secret;
    entry.issuer = issuer;
    entry.parameters = link.parameters;
    if (issuer.isEmpty()) {
        entry.service = name;
    } else {
        entry.service = issuer;
        if (!name.isEmpty())
            entry.accountLabel = name;
    }
    return entry;
}
