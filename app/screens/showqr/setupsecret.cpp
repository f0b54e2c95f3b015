/*
 * Holds the secret in its Base32 and stored forms together with the setup link, and asks
 * SecretAccess on each read how much to hand out. It keeps no reveal state of its own: the access
 * object's signals are passed on as its own, which makes the view read the getters again. The copy
 * actions repeat the check themselves.
 */
#include "screens/showqr/setupsecret.h"

#include "platform/clipboard.h"
#include "screens/showqr/qrimageprovider.h"
#include "screens/showqr/secretaccess.h"
#include "screens/showqr/showqrnotice.h"

#include <QStringList>
#include <algorithm>

SetupSecret::SetupSecret(const SecretAccess &access, Clipboard &clipboard, Messenger &messenger,
                         QString base32Secret, QString storedSecret, QString uri, QObject *parent)
    : QObject(parent)
    , m_access(access)
    , m_clipboard(clipboard)
    , m_messenger(messenger)
    , m_base32Secret(std::move(base32Secret))
    , m_advancedSecret(storedSecret.trimmed())
    , m_uri(std::move(uri))
{
    connect(&access, &SecretAccess::revealedChanged, this, &SetupSecret::revealedChanged);
    connect(&access, &SecretAccess::advancedShownChanged, this, &SetupSecret::advancedShownChanged);
}

bool SetupSecret::_hasAdvancedSecret() const
{
    // A stored value equal to the Base32 text would only show the same secret twice, so it does
    // not count as advanced.
    return !m_advancedSecret.isEmpty() && m_advancedSecret != m_base32Secret;
}

QString SetupSecret::_maskedSecret(const QString &secret)
{
    if (secret.isEmpty())
        return QStringLiteral("**** ****");
    // One group per four characters, rounded up, then held between 2 and 4: 10 characters give 3
    // groups, 3 give 2, and 32 give 4 instead of 8. The mask therefore does not tell a long
    // secret's length.
    const auto groups = std::clamp<qsizetype>((secret.size() + 3) / 4, 2, 4);
    QStringList parts;
    for (qsizetype i = 0; i < groups; ++i)
        parts.append(QStringLiteral("****"));
    return parts.join(QLatin1Char(' '));
}

QString SetupSecret::_formatSecret(const QString &text)
{
    QStringList groups;
    // The last group may be shorter: "ABCDEFGHIJ" becomes "ABCD EFGH IJ".
    for (qsizetype i = 0; i < text.size(); i += 4)
        groups.append(text.mid(i, 4));
    return groups.join(QLatin1Char(' '));
}

QString SetupSecret::qrSource() const
{
    // Before the reveal only a blurred image is ever made.
    return QrImageProvider::sourceFor(m_uri, !m_access.revealed());
}

QString SetupSecret::formattedSecret() const
{
    return m_access.revealed() ? _formatSecret(m_base32Secret) : QString();
}

bool SetupSecret::canCopySecret() const
{
    return m_access.revealed();
}

QString SetupSecret::advancedSecret() const
{
    return m_access.revealed() && m_access.advancedShown() ? m_advancedSecret : QString();
}

void SetupSecret::copySecret()
{
    if (!m_access.revealed())
        return;
    // The ungrouped text is copied, without the spaces added for display.
    m_clipboard.setText(m_base32Secret);
    showQrNotice(m_messenger, QStringLiteral("Base32 secret copied to clipboard"));
}

void SetupSecret::copyAdvancedSecret()
{
    if (!m_access.revealed() || !_hasAdvancedSecret())
        return;
    m_clipboard.setText(m_advancedSecret);
    showQrNotice(m_messenger, QStringLiteral("Advanced Base64 copied to clipboard"));
}
