#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Clipboard;

// An address the desktop could not open, kept on screen so the user can take it to
// a browser by hand: a note saying why, the address itself and its "Copy". Empty
// (and not drawn) until offer() is called.
class CopyableAddress final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the screen's controller")
    Q_DISABLE_COPY_MOVE(CopyableAddress)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    // Set by copy() until the next offer.
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    // False without a clipboard: the address is then only selectable.
    Q_PROPERTY(bool canCopy READ canCopy CONSTANT)

public:
    explicit CopyableAddress(Clipboard *clipboard, QObject *parent = nullptr);

    [[nodiscard]] bool shown() const { return !m_address.isEmpty(); }
    [[nodiscard]] QString note() const { return m_note; }
    [[nodiscard]] QString address() const { return m_address; }
    [[nodiscard]] bool copied() const { return m_copied; }
    [[nodiscard]] bool canCopy() const { return m_clipboard != nullptr; }

    void offer(QString note, QString address);
    void clear();
    Q_INVOKABLE void copy();

Q_SIGNALS:
    void changed();

private:
    Clipboard *m_clipboard;
    QString m_note;
    QString m_address;
    bool m_copied = false;
};
