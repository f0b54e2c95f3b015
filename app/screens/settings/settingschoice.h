#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Messenger;

// A settings row with a few fixed choices, each kept as one stored number: the
// labels, which one is stored, its subtitle, and storing a pick. Subclasses say
// where the number is kept and what the subtitle reads.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsChoice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A part of the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsChoice)
    Q_PROPERTY(QStringList choices READ choices CONSTANT)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    [[nodiscard]] QStringList choices() const { return m_labels; }
    // The stored value's place among the choices; 0 for a value that is none.
    [[nodiscard]] int index() const;
    [[nodiscard]] QString subtitle() const { return subtitleFor(index()); }

    // The view's intent: the choice at `index`; others are ignored. A choice that
    // could not be saved says so and keeps the row as stored.
    Q_INVOKABLE void choose(int index);

Q_SIGNALS:
    void changed();

protected:
    // `labels` and `values` go pairwise, in the order the row shows them.
    SettingsChoice(Messenger &messenger, QStringList labels, QList<int> values, QObject *parent);

    [[nodiscard]] virtual int storedValue() const = 0;
    // False when the value could not be saved.
    virtual bool store(int value) = 0;
    [[nodiscard]] virtual QString subtitleFor(int index) const = 0;

private:
    Messenger &m_messenger;
    QStringList m_labels;
    QList<int> m_values;
};
