/*
 * Keeps one password field's state for the views. Typed and generated text both pass through
 * setValue, which renews the rating before it signals, so value and strength change together.
 */
#include "screens/login/passwordfieldmodel.h"

#include <algorithm>

PasswordFieldModel::PasswordFieldModel(PasswordGenerator &generator, QObject *parent)
    : QObject(parent)
    , m_generator(generator)
{
}

QString PasswordFieldModel::lengthText() const
{
    return QStringLiteral("Length: ") + QString::number(m_length);
}

void PasswordFieldModel::setValue(const QString &text)
{
    if (m_value == text)
        return;
    m_value = text;
    m_strength = PasswordStrength::rate(m_value);
    Q_EMIT valueChanged();
}

void PasswordFieldModel::setLength(int length)
{
    // A request for 30 becomes 20 and one for 3 becomes 8. Clamping before the comparison keeps a
    // repeated out-of-range request from signalling again.
    const int clamped = std::clamp(length, minLength(), maxLength());
    if (m_length == clamped)
        return;
    m_length = clamped;
    Q_EMIT lengthChanged();
}

void PasswordFieldModel::toggleRevealed()
{
    m_revealed = !m_revealed;
    Q_EMIT revealedChanged();
}

void PasswordFieldModel::suggest()
{
    const QString suggestion = m_generator.generate(m_length);
    setValue(suggestion);
    // Sent after the value is set, so listeners find the field already filled.
    Q_EMIT suggested(suggestion);
}
