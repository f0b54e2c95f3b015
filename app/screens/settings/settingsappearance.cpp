/*
 * Backs the appearance rows with the theme provider and keeps no copy of any setting. Getters read
 * the provider each time and setters write to it, so its changed signal, passed on by the
 * constructor, is what makes the view read again. The accent colour takes a longer path: a request
 * goes to the dialog host, and the answer is checked before it reaches the provider.
 */
#include "screens/settings/settingsappearance.h"

#include "platform/dialoghost.h"
#include "providers/themeprovider.h"
#include "screens/settings/settingsrequests.h"

#include <QPointer>

SettingsAppearance::SettingsAppearance(const UiContext &ctx, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
{
    // One signal serves every property, so a change to any setting makes the view read all of them
    // again.
    connect(&m_ctx.theme, &ThemeProvider::changed, this, &SettingsAppearance::changed);
}

int SettingsAppearance::themeMode() const
{
    return static_cast<int>(m_ctx.theme.themeMode());
}

QString SettingsAppearance::themeSubtitle() const
{
    switch (m_ctx.theme.themeMode()) {
    case ThemeProvider::ThemeMode::Dark:
        return QStringLiteral("Dark mode");
    case ThemeProvider::ThemeMode::Light:
        return QStringLiteral("Light mode");
    case ThemeProvider::ThemeMode::System:
        break;
    }
    return QStringLiteral("Following this device");
}

QString SettingsAppearance::themeIcon() const
{
    switch (m_ctx.theme.themeMode()) {
    case ThemeProvider::ThemeMode::Dark:
        return QStringLiteral("moon");
    case ThemeProvider::ThemeMode::Light:
        return QStringLiteral("sun");
    case ThemeProvider::ThemeMode::System:
        break;
    }
    return QStringLiteral("brightness-auto");
}

int SettingsAppearance::accentIndex() const
{
    return m_ctx.theme.accentColorIndex();
}

QColor SettingsAppearance::accentColor() const
{
    return m_ctx.theme.accentColor();
}

void SettingsAppearance::setThemeMode(int mode)
{
    // The view passes a plain int, so it is matched against the enum's values before the cast; 7,
    // for one, reaches default and changes nothing.
    switch (mode) {
    case int(ThemeProvider::ThemeMode::System):
    case int(ThemeProvider::ThemeMode::Light):
    case int(ThemeProvider::ThemeMode::Dark):
        m_ctx.theme.setThemeMode(static_cast<ThemeProvider::ThemeMode>(mode));
        break;
    default:
        break;
    }
}

void SettingsAppearance::showColorPicker()
{
    QCoro::connect(showColorPickerFlow(), this, [] {});
}

QCoro::Task<> SettingsAppearance::showColorPickerFlow()
{
    // The screen may be destroyed while the sheet is open. This pointer then turns null, and the
    // flow ends before it touches m_ctx.
    QPointer<SettingsAppearance> self(this);
    AccentPickerRequest request{QStringLiteral("Accent Color"), {}, m_ctx.theme.accentColorIndex()};
    for (const QColor &colour : ThemeProvider::accentColors())
        request.colors.append(colour);
    const QVariant answer = co_await m_ctx.dialogs.show(std::move(request));
    if (!self)
        co_return;
    bool isIndex = false;
    const int index = answer.toInt(&isIndex);
    // The answer is an untyped QVariant, so it must convert to a number and lie inside the colour
    // list. An invalid answer, "abc" or -1 leaves the accent as it was.
    if (answer.isValid() && isIndex && index >= 0 && index < ThemeProvider::accentColors().size())
        m_ctx.theme.setAccentColor(index);
}

bool SettingsAppearance::loadServiceIcons() const
{
    return m_ctx.theme.loadServiceIcons();
}

void SettingsAppearance::setLoadServiceIcons(bool load)
{
    m_ctx.theme.setLoadServiceIcons(load);
}

bool SettingsAppearance::compactList() const
{
    return m_ctx.theme.compactList();
}

void SettingsAppearance::setCompactList(bool compact)
{
    m_ctx.theme.setCompactList(compact);
}
