/*
 * Swaps a note, an address and a copied mark together, announcing them through one shared signal.
 */
#include "widgets/copyableaddress.h"

#include "platform/clipboard.h"

CopyableAddress::CopyableAddress(Clipboard *clipboard, QObject *parent)
    : QObject(parent)
    , m_clipboard(clipboard)
{
}

void CopyableAddress::offer(QString note, QString address)
{
    m_note = std::move(note);
    m_address = std::move(address);
    m_copied = false;
    // Emitted last, so bindings never read a new address beside an old mark.
    Q_EMIT changed();
}

void CopyableAddress::clear()
{
    // A note without an address isn't shown, but still gets cleared.
    if (m_address.isEmpty() && m_note.isEmpty())
        return;
    m_note.clear();
    m_address.clear();
    m_copied = false;
    Q_EMIT changed();
}

void CopyableAddress::copy()
{
    if (m_address.isEmpty() || !m_clipboard)
        return;
    m_clipboard->setText(m_address);
    m_copied = true;
    Q_EMIT changed();
}
