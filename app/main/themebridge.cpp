/*
 * Turns the provider's settings and the system's brightness into one scheme and moves the drawn
 * colours towards it. A provider change or a changed probe answer leads to changeTo(), which
 * rebuilds m_target and starts the fade; each step blends m_from with m_target and passes through
 * setColors(), which notifies the views. refresh() takes the same rebuild but skips the fade. QML
 * reaches the instance through a static guarded pointer, so registration must come before
 * create().
 */
#include "main/themebridge.h"

#include "providers/themeblend.h"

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

ThemeBridge::ThemeBridge(ThemeProvider &provider, DarknessProbe probe, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
    , m_probe(probe ? std::move(probe) : DarknessProbe(&ThemeBridge::paletteIsDark))
    , m_systemDark(m_probe())
{
    // The target has to exist before it is copied, so that the first colours drawn are a real
    // scheme and need no fade.
    rebuild();
    m_colors = m_target;
    m_fade.setDuration(fadeDurationMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &progress) {
        setColors(blendThemes(m_from, m_target, progress.toReal()));
    });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] { setColors(m_target); });
    connect(&m_provider, &ThemeProvider::changed, this, &ThemeBridge::changeTo);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

ThemeBridge::~ThemeBridge()
{
    // Another bridge may have been registered since; its registration must survive this one's end.
    if (s_instance == this)
        s_instance = nullptr;
}

void ThemeBridge::registerForQml(ThemeBridge *bridge)
{
    s_instance = bridge;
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
    // Lightness runs from 0 to 255: 127 counts as dark, 128 as light.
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
    if (systemDark == m_systemDark)
        return;
    m_systemDark = systemDark;
    changeTo();
}

void ThemeBridge::refresh()
{
    // Before the first frame: the stored theme at once, no fade.
    m_systemDark = m_probe();
    // A fade left running would overwrite the colours set below at its next step.
    m_fade.stop();
    rebuild();
    setColors(m_target);
    Q_EMIT changed();
}

void ThemeBridge::changeTo()
{
    const AppTheme before = m_target;
    rebuild();
    Q_EMIT changed();
    // Settings such as compactList change no colour, so views are notified above but an idle fade
    // stays idle.
    if (m_target == before && m_fade.state() == QAbstractAnimation::Stopped)
        return;
    // From what is drawn now, so a change during a fade goes on smoothly.
    m_from = m_colors;
    // start() does nothing on a running animation, so it is stopped first to begin again at 0.
    m_fade.stop();
    m_fade.start();
}

void ThemeBridge::setColors(const AppTheme &colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT colorsChanged();
}

bool ThemeBridge::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees events for other objects too, hence the check on
    // `watched`.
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
    m_target = dark ? m_provider.darkTheme() : m_provider.lightTheme();
}
