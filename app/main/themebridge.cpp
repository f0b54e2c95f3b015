/*
 * Holds the colour scheme the views read and replaces it when the provider reports a change or the
 * system turns dark or light. The probe's last answer is kept in m_systemDark, and rebuild works
 * from that copy instead of probing again. Every later update rebuilds first and emits changed
 * second, so a binding that re-reads on the signal finds the new scheme.
 */
#include "main/themebridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QPointer>
#include <QQmlEngine>

namespace {
QPointer<ThemeBridge> s_instance;
} // namespace

// m_probe is declared before m_systemDark, so it is already set when the initialiser calls it.
ThemeBridge::ThemeBridge(ThemeProvider &provider, DarknessProbe probe, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
    , m_probe(probe ? std::move(probe) : DarknessProbe(&ThemeBridge::paletteIsDark))
    , m_systemDark(m_probe())
{
    rebuild();
    connect(&m_provider, &ThemeProvider::changed, this, [this] {
        rebuild();
        Q_EMIT changed();
    });
    // The filter sits on the application object because eventFilter reacts only to events
    // delivered there.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

ThemeBridge::~ThemeBridge()
{
    // Only the registered bridge clears the pointer; destroying another one leaves QML's instance
    // in place.
    if (s_instance == this)
        s_instance = nullptr;
}

void ThemeBridge::registerForQml(ThemeBridge *bridge)
{
    s_instance = bridge;
    // Without C++ ownership the QML engine could delete an object it does not own.
    if (bridge)
        QJSEngine::setObjectOwnership(bridge, QJSEngine::CppOwnership);
}

ThemeBridge *ThemeBridge::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(s_instance, "ThemeBridge::create", "the composition root registers the theme first");
    if (s_instance)
        QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

bool ThemeBridge::paletteIsDark()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QVariantList ThemeBridge::accentColors() const
{
    QVariantList out;
    for (const QColor &color : ThemeProvider::accentColors())
        out.append(color);
    return out;
}

void ThemeBridge::toggle()
{
    m_provider.toggleTheme(m_systemDark);
}

void ThemeBridge::recheckSystemDarkness()
{
    const bool systemDark = m_probe();
    // Palette changes that leave the brightness alone stop here, sparing the views a needless
    // re-read.
    if (systemDark == m_systemDark)
        return;
    m_systemDark = systemDark;
    rebuild();
    Q_EMIT changed();
}

void ThemeBridge::refresh()
{
    m_systemDark = m_probe();
    rebuild();
    Q_EMIT changed();
}

bool ThemeBridge::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        recheckSystemDarkness();
    return QObject::eventFilter(watched, event);
}

void ThemeBridge::rebuild()
{
    // The provider builds a whole scheme per call: read it once per change, never per binding.
    bool dark = false;
    switch (m_provider.themeMode()) {
    case ThemeProvider::ThemeMode::Dark:
        dark = true;
        break;
    case ThemeProvider::ThemeMode::Light:
        dark = false;
        break;
    case ThemeProvider::ThemeMode::System:
        dark = m_systemDark;
        break;
    }
    m_colors = dark ? m_provider.darkTheme() : m_provider.lightTheme();
}
