#pragma once

#include "providers/themeprovider.h"

#include <QColor>
#include <QObject>
#include <QVariantAnimation>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QJSEngine;
class QQmlEngine;

// The app's one theme as the views see it: the scheme for the brightness shown now,
// rebuilt only when the choice or the system's brightness changes. A change fades
// every colour at once over 200 ms through this one value (no animation per item);
// nothing runs between changes.
class ThemeBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_DISABLE_COPY_MOVE(ThemeBridge)
    Q_PROPERTY(AppTheme colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool systemDark READ systemDark NOTIFY changed)
    // 0 system, 1 light, 2 dark.
    Q_PROPERTY(int themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(int accentColorIndex READ accentColorIndex NOTIFY changed)
    Q_PROPERTY(QVariantList accentColors READ accentColors CONSTANT)
    // State colours for text and icons on the page, cards and dialogs of the
    // brightness shown now; filled state surfaces use colors.*Fill.
    Q_PROPERTY(QColor success READ success NOTIFY colorsChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY colorsChanged)
    Q_PROPERTY(QColor danger READ danger NOTIFY colorsChanged)
    Q_PROPERTY(QColor info READ info NOTIFY colorsChanged)
    Q_PROPERTY(bool loadServiceIcons READ loadServiceIcons NOTIFY changed)
    Q_PROPERTY(bool compactList READ compactList NOTIFY changed)

public:
    // Answers whether the system shows dark windows now.
    using DarknessProbe = std::function<bool()>;

    // `probe` defaults to the application palette: a window colour darker than
    // mid-grey means a dark desktop (Qt 6.4 has no colour-scheme hint).
    explicit ThemeBridge(ThemeProvider &provider, DarknessProbe probe = {}, QObject *parent = nullptr);
    ~ThemeBridge() override;

    // The instance QML's `Theme` resolves to; set by the composition root before the
    // first view loads, cleared when that instance goes.
    static void registerForQml(ThemeBridge *bridge);
    static ThemeBridge *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    [[nodiscard]] static bool paletteIsDark();

    static constexpr int fadeDurationMs = 200;

    // The colours drawn now: part way to the new scheme while a change fades.
    [[nodiscard]] const AppTheme &colors() const { return m_colors; }
    // The scheme a running fade ends at (the current one when none runs).
    [[nodiscard]] const AppTheme &target() const { return m_target; }
    [[nodiscard]] bool dark() const { return m_target.dark; }
    [[nodiscard]] bool systemDark() const { return m_systemDark; }
    [[nodiscard]] int themeMode() const { return static_cast<int>(m_provider.themeMode()); }
    [[nodiscard]] int accentColorIndex() const { return m_provider.accentColorIndex(); }
    [[nodiscard]] bool loadServiceIcons() const { return m_provider.loadServiceIcons(); }
    [[nodiscard]] bool compactList() const { return m_provider.compactList(); }
    [[nodiscard]] QVariantList accentColors() const;
    [[nodiscard]] QColor success() const { return m_colors.successInk; }
    [[nodiscard]] QColor warning() const { return m_colors.warningInk; }
    [[nodiscard]] QColor danger() const { return m_colors.dangerInk; }
    [[nodiscard]] QColor info() const { return m_colors.infoInk; }

    // Switches to the explicit opposite of what is shown now.
    Q_INVOKABLE void toggle();
    // Asks the probe again; called on every application palette change.
    void recheckSystemDarkness();
    // Reads the provider and the probe afresh (after a load that did not notify) and
    // shows the result at once.
    void refresh();

    // The fade of the last change; stopped while idle. Tests step it.
    [[nodiscard]] QVariantAnimation &fade() { return m_fade; }

Q_SIGNALS:
    void changed();
    void colorsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    // Rebuilds, fades the colours to the new scheme and notifies.
    void changeTo();
    void setColors(const AppTheme &colors);

    ThemeProvider &m_provider;
    DarknessProbe m_probe;
    bool m_systemDark = false;
    AppTheme m_colors;
    AppTheme m_from;
    AppTheme m_target;
    QVariantAnimation m_fade;
};
