#pragma once

#include <QString>

class QImage;

// The system clipboard. What the app puts there is a code or a secret.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
    // What it holds now: its text (empty when none) and its picture (null when none).
    [[nodiscard]] virtual QString text() const = 0;
    [[nodiscard]] virtual QImage image() const = 0;
    // Empties it.
    virtual void clear() = 0;
};
