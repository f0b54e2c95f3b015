#pragma once

#include "providers/colorscheme.h"
#include "storage/preferencekeys.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>

class PreferenceStore;

// Every colour, radius and elevation the views draw with, for one brightness.
struct AppTheme
{
    Q_GADGET
    Q_PROPERTY(bool dark MEMBER dark)
    // Material 3 colour roles
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer)
    Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer)
    Q_PROPERTY(QColor tertiary MEMBER tertiary)
    Q_PROPERTY(QColor onTertiary MEMBER onTertiary)
    Q_PROPERTY(QColor tertiaryContainer MEMBER tertiaryContainer)
    Q_PROPERTY(QColor onTertiaryContainer MEMBER onTertiaryContainer)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor surfaceVariant MEMBER surfaceVariant)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface)
    Q_PROPERTY(QColor onInverseSurface MEMBER onInverseSurface)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(QColor scrim MEMBER scrim)
    Q_PROPERTY(QColor surfaceTint MEMBER surfaceTint)
    // Page and components
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor textColor MEMBER textColor)
    Q_PROPERTY(QColor cardColor MEMBER cardColor)
    Q_PROPERTY(qreal cardElevation MEMBER cardElevation)
    Q_PROPERTY(qreal cardRadius MEMBER cardRadius)
    Q_PROPERTY(QColor cardBorderColor MEMBER cardBorderColor)
    Q_PROPERTY(qreal cardBorderWidth MEMBER cardBorderWidth)
    Q_PROPERTY(QColor topBarColor MEMBER topBarColor)
    Q_PROPERTY(QColor onTopBarColor MEMBER onTopBarColor)
    Q_PROPERTY(qreal topBarElevation MEMBER topBarElevation)
    Q_PROPERTY(bool topBarCenterTitle MEMBER topBarCenterTitle)
    Q_PROPERTY(QColor inputFillColor MEMBER inputFillColor)
    Q_PROPERTY(qreal inputRadius MEMBER inputRadius)
    Q_PROPERTY(QColor inputBorderColor MEMBER inputBorderColor)
    Q_PROPERTY(qreal inputBorderWidth MEMBER inputBorderWidth)
    Q_PROPERTY(QColor inputFocusedBorderColor MEMBER inputFocusedBorderColor)
    Q_PROPERTY(qreal inputFocusedBorderWidth MEMBER inputFocusedBorderWidth)
    Q_PROPERTY(qreal snackBarRadius MEMBER snackBarRadius)
    Q_PROPERTY(QColor progressColor MEMBER progressColor)
    Q_PROPERTY(QColor progressTrackColor MEMBER progressTrackColor)
    Q_PROPERTY(QColor switchThumbOnColor MEMBER switchThumbOnColor)
    Q_PROPERTY(QColor switchTrackOnColor MEMBER switchTrackOnColor)
    Q_PROPERTY(QColor switchThumbOffColor MEMBER switchThumbOffColor)
    Q_PROPERTY(QColor switchTrackOffColor MEMBER switchTrackOffColor)
    Q_PROPERTY(QColor textButtonColor MEMBER textButtonColor)
    Q_PROPERTY(QColor filledButtonColor MEMBER filledButtonColor)
    Q_PROPERTY(QColor onFilledButtonColor MEMBER onFilledButtonColor)
    Q_PROPERTY(qreal filledButtonElevation MEMBER filledButtonElevation)
    Q_PROPERTY(QColor outlinedButtonColor MEMBER outlinedButtonColor)
    Q_PROPERTY(QColor outlinedButtonBorderColor MEMBER outlinedButtonBorderColor)
    Q_PROPERTY(qreal buttonRadius MEMBER buttonRadius)
    // Text and icons of the accent and of each state, on the page, cards and dialogs
    Q_PROPERTY(QColor primaryInk MEMBER primaryInk)
    Q_PROPERTY(QColor successInk MEMBER successInk)
    Q_PROPERTY(QColor warningInk MEMBER warningInk)
    Q_PROPERTY(QColor dangerInk MEMBER dangerInk)
    Q_PROPERTY(QColor infoInk MEMBER infoInk)
    // Filled state surfaces (message bars, filled buttons, badges) and their text
    Q_PROPERTY(QColor successFill MEMBER successFill)
    Q_PROPERTY(QColor warningFill MEMBER warningFill)
    Q_PROPERTY(QColor dangerFill MEMBER dangerFill)
    Q_PROPERTY(QColor neutralFill MEMBER neutralFill)
    Q_PROPERTY(QColor onStatusFill MEMBER onStatusFill)
    // The coloured backdrop of the introduction and what is drawn on it
    Q_PROPERTY(QColor heroStart MEMBER heroStart)
    Q_PROPERTY(QColor heroEnd MEMBER heroEnd)
    Q_PROPERTY(QColor onHero MEMBER onHero)
    Q_PROPERTY(QColor onHeroVariant MEMBER onHeroVariant)
    Q_PROPERTY(QColor heroButtonColor MEMBER heroButtonColor)
    Q_PROPERTY(QColor onHeroButtonColor MEMBER onHeroButtonColor)

public:
    bool dark = false;

    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor inversePrimary;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor surfaceContainerHighest;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor surfaceTint;

    QColor background;             // the page behind every screen
    QColor textColor;              // body and display text

    QColor cardColor;
    qreal cardElevation = 0;
    qreal cardRadius = 0;
    QColor cardBorderColor;
    qreal cardBorderWidth = 0;

    QColor topBarColor;
    QColor onTopBarColor;
    qreal topBarElevation = 0;
    bool topBarCenterTitle = false;

    QColor inputFillColor;         // text fields are always filled
    qreal inputRadius = 0;
    QColor inputBorderColor;
    qreal inputBorderWidth = 0;
    QColor inputFocusedBorderColor;
    qreal inputFocusedBorderWidth = 0;

    qreal snackBarRadius = 0;      // message bars float above the content

    QColor progressColor;
    QColor progressTrackColor;

    QColor switchThumbOnColor;
    QColor switchTrackOnColor;
    QColor switchThumbOffColor;
    QColor switchTrackOffColor;

    QColor textButtonColor;        // icon and text buttons
    QColor filledButtonColor;      // raised and filled buttons
    QColor onFilledButtonColor;
    qreal filledButtonElevation = 0;
    QColor outlinedButtonColor;
    QColor outlinedButtonBorderColor;
    qreal buttonRadius = 0;        // filled, raised and outlined buttons

    // Each reaches 4.5:1 on the page, the cards and the dialogs of its brightness.
    QColor primaryInk;             // accent-coloured text, codes, links and icons
    QColor successInk;
    QColor warningInk;
    QColor dangerInk;
    QColor infoInk;

    // Each reaches 4.5:1 with onStatusFill.
    QColor successFill;
    QColor warningFill;
    QColor dangerFill;
    QColor neutralFill;
    QColor onStatusFill;

    QColor heroStart;              // gradient from start to end, corner to corner
    QColor heroEnd;
    QColor onHero;                 // titles and icons
    QColor onHeroVariant;          // body text, translucent
    QColor heroButtonColor;        // the main button on the backdrop
    QColor onHeroButtonColor;

    bool operator==(const AppTheme &) const = default;
};

// The user's theme mode and accent colour: kept in the preference store, and turned
// into the light and dark themes. Also the appearance options beside them.
class ThemeProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeProvider)
    Q_PROPERTY(ThemeMode themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(int accentColorIndex READ accentColorIndex NOTIFY changed)
    Q_PROPERTY(QVariantList accentColors READ accentColorVariants CONSTANT)
    Q_PROPERTY(AppTheme lightTheme READ lightTheme NOTIFY changed)
    Q_PROPERTY(AppTheme darkTheme READ darkTheme NOTIFY changed)

public:
    // Stored by name: "system", "light", "dark".
    enum class ThemeMode { System, Light, Dark };
    Q_ENUM(ThemeMode)

    static constexpr auto themeModeKey = PreferenceKeys::themeMode.name;
    static constexpr auto accentColorIndexKey = PreferenceKeys::accentColorIndex.name;

    explicit ThemeProvider(PreferenceStore &store, QObject *parent = nullptr);

    [[nodiscard]] static QString themeModeName(ThemeMode mode);
    [[nodiscard]] static std::optional<ThemeMode> themeModeFromName(const QString &name);

    // The six accents offered to the user (indigo, teal, orange, red, blue, violet).
    [[nodiscard]] static const QList<QColor> &accentColors();

    [[nodiscard]] ThemeMode themeMode() const { return m_themeMode; }
    [[nodiscard]] int accentColorIndex() const { return m_accentColorIndex; }
    [[nodiscard]] QColor accentColor() const { return accentColors().at(m_accentColorIndex); }
    [[nodiscard]] AppTheme lightTheme() const { return _buildTheme(Brightness::Light); }
    [[nodiscard]] AppTheme darkTheme() const { return _buildTheme(Brightness::Dark); }

    // Reads both keys once at start; an absent, unknown or out-of-range value keeps the
    // default. Does not notify: it runs before any view exists.
    void loadPreferences();

    Q_INVOKABLE void setThemeMode(ThemeMode mode);
    // Ignores an index outside 0..5 without notifying.
    Q_INVOKABLE void setAccentColor(int index);
    // Switches to the explicit opposite of what is shown now.
    Q_INVOKABLE void toggleTheme(bool platformIsDark);

    // Whether account badges load the service's icon from the web; off, they show
    // their letter marks and make no request.
    [[nodiscard]] bool loadServiceIcons() const { return m_loadServiceIcons; }
    void setLoadServiceIcons(bool load);
    // Whether the home screen lists one line per account in place of cards.
    [[nodiscard]] bool compactList() const { return m_compactList; }
    void setCompactList(bool compact);

    // Writes "theme_mode" then "accent_color_index". False when either write failed;
    // the choice in memory stays in force either way.
    bool _savePreferences();

    [[nodiscard]] AppTheme _buildTheme(Brightness brightness) const;
    // The secondary accent: HSL hue + 34 degrees, saturation x 0.9 kept in 0.36..0.88,
    // lightness kept in 0.34..0.62.
    [[nodiscard]] static QColor _shiftHue(const QColor &color);
    // Black on colours whose relative luminance is above 0.45, white otherwise.
    [[nodiscard]] static QColor _idealTextColor(const QColor &color);
    // `color` moved `amount` (0..1) of the way towards `target`, on all four channels.
    [[nodiscard]] static QColor _blend(const QColor &color, const QColor &target, double amount);

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] QVariantList accentColorVariants() const;
    // Sets an on/off appearance choice and stores it; in force even when the store
    // cannot keep it.
    void storeChoice(bool &choice, const PreferenceKeys::BoolKey &key, bool value, const char *what);
    void commitChange();

    PreferenceStore &m_store;
    ThemeMode m_themeMode = ThemeMode::System;
    int m_accentColorIndex = 0;
    bool m_loadServiceIcons = PreferenceKeys::loadServiceIcons.whenAbsent;
    bool m_compactList = PreferenceKeys::compactList.whenAbsent;
};
