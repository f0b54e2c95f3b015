/*
 * Turns a stored theme mode and accent index into complete light and dark colour sets. Loading
 * fills the members from the store; a setter changes its member first, then writes it, then emits
 * changed(), so listeners read the new state even if the write failed. Themes are not cached: each
 * read of lightTheme() or darkTheme() runs _buildTheme() on the current accent. That build goes
 * from seed roles to accent overrides to contrast-checked inks, and later fields copy earlier
 * ones, so the order of its assignments matters.
 */
#include "providers/themeprovider.h"

#include "platform/logging.h"
#include "storage/preferencestore.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

QColor withOpacity(const QColor &color, double opacity)
{
    // Replaces the alpha of the colour instead of scaling it: 0.12 gives 31 (30.6 rounded)
    // whatever alpha came in.
    QColor out = color;
    out.setAlpha(qRound(255.0 * opacity));
    return out;
}

// sRGB channel (0..1) to linear light, as WCAG defines it.
double linearChannel(double channel)
{
    // Near black the curve is a straight line, above it a power: 128 / 255 = 0.502 comes out at
    // about 0.216.
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

ThemeProvider::ThemeProvider(PreferenceStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

QString ThemeProvider::themeModeName(ThemeMode mode)
{
    // System leaves the switch to share the final return, so a value outside the enum also gets a
    // name.
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

std::optional<ThemeProvider::ThemeMode> ThemeProvider::themeModeFromName(const QString &name)
{
    // Compares against themeModeName(), so reading and writing share one spelling. The match is
    // case-sensitive: "Dark" gives nullopt. A new mode has to join this list too, or its saved
    // name is not recognised.
    for (const ThemeMode mode : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark}) {
        if (name == themeModeName(mode))
            return mode;
    }
    return std::nullopt;
}

const QList<QColor> &ThemeProvider::accentColors()
{
    // The position in this list is what gets saved, so reordering or removing entries changes the
    // accent of existing users.
    static const QList<QColor> colors{
        QColor::fromRgba(0xFF4F46E5), // indigo, the default
        QColor::fromRgba(0xFF0F766E), // teal
        QColor::fromRgba(0xFFEA580C), // orange
        QColor::fromRgba(0xFFDC2626), // red
        QColor::fromRgba(0xFF2563EB), // blue
        QColor::fromRgba(0xFF7C3AED), // violet
    };
    return colors;
}

QVariantList ThemeProvider::accentColorVariants() const
{
    QVariantList out;
    for (const QColor &color : accentColors())
        out.append(color);
    return out;
}

void ThemeProvider::loadPreferences()
{
    // Stored: {"theme_mode": "dark", "accent_color_index": 2}
    const std::optional<QString> name = m_store.getString(QString::fromLatin1(themeModeKey));
    // An absent and an unknown name both end as System.
    m_themeMode = themeModeFromName(name.value_or(QString())).value_or(ThemeMode::System);

    const std::optional<qint64> index = m_store.getInt(QString::fromLatin1(accentColorIndexKey));
    // The range is checked in 64 bits before narrowing; 4294967298 cast first would typically turn
    // into 2 and pass. accentColor() indexes the list without a check of its own and relies on
    // this.
    if (index && *index >= 0 && *index < accentColors().size())
        m_accentColorIndex = static_cast<int>(*index);

    m_loadServiceIcons =
        m_store.getBool(PreferenceKeys::loadServiceIcons.key()).value_or(PreferenceKeys::loadServiceIcons.whenAbsent);
    m_compactList = m_store.getBool(PreferenceKeys::compactList.key()).value_or(PreferenceKeys::compactList.whenAbsent);
}

void ThemeProvider::setCompactList(bool compact)
{
    storeChoice(m_compactList, PreferenceKeys::compactList, compact, "list layout");
}

void ThemeProvider::setLoadServiceIcons(bool load)
{
    storeChoice(m_loadServiceIcons, PreferenceKeys::loadServiceIcons, load, "service icon");
}

void ThemeProvider::storeChoice(bool &choice, const PreferenceKeys::BoolKey &key, bool value, const char *what)
{
    // An unchanged value causes neither a write nor a signal, unlike setThemeMode() and
    // setAccentColor(), which do both even for the current value.
    if (choice == value)
        return;
    choice = value;
    if (!m_store.setBool(key.key(), value))
        qCWarning(lcPrefs) << "Could not save the" << what << "choice; it applies until the app closes";
    Q_EMIT changed();
}

void ThemeProvider::setThemeMode(ThemeMode mode)
{
    m_themeMode = mode;
    commitChange();
}

void ThemeProvider::setAccentColor(int index)
{
    // Keeps m_accentColorIndex valid for accentColor(), which every theme build calls.
    if (index < 0 || index >= accentColors().size())
        return;
    m_accentColorIndex = index;
    commitChange();
}

void ThemeProvider::toggleTheme(bool platformIsDark)
{
    // In System mode the platform decides what is showing: System on a dark platform switches to
    // Light. The result is an explicit mode, so a toggle stops following the platform until System
    // is set again.
    const bool showingDark = m_themeMode == ThemeMode::Dark
                             || (m_themeMode == ThemeMode::System && platformIsDark);
    m_themeMode = showingDark ? ThemeMode::Light : ThemeMode::Dark;
    commitChange();
}

void ThemeProvider::commitChange()
{
    // A failed write is logged inside; the new choice holds for this run regardless.
    _savePreferences();
    Q_EMIT changed();
}

bool ThemeProvider::_savePreferences()
{
    // Both writes run before either result is looked at, so a failed mode write does not keep the
    // accent from being saved, and one warning covers both.
    const bool modeSaved = m_store.setString(QString::fromLatin1(themeModeKey),
                                             themeModeName(m_themeMode));
    const bool accentSaved = m_store.setInt(QString::fromLatin1(accentColorIndexKey),
                                            m_accentColorIndex);
    if (!modeSaved || !accentSaved)
        qCWarning(lcPrefs) << "Could not save the theme choice; it applies until the app closes";
    return modeSaved && accentSaved;
}

QColor ThemeProvider::_blend(const QColor &color, const QColor &target, double amount)
{
    // Linear step per channel: 79 moved 0.82 of the way to 255 is 79 + 176 * 0.82 = 223.32, so
    // 223. The clamp holds the result in range if amount lies outside 0..1.
    const auto channel = [amount](int from, int to) {
        return std::clamp(qRound(from + (to - from) * amount), 0, 255);
    };
    return QColor(channel(color.red(), target.red()), channel(color.green(), target.green()),
                  channel(color.blue(), target.blue()), channel(color.alpha(), target.alpha()));
}

QColor ThemeProvider::_idealTextColor(const QColor &color)
{
    // Alpha plays no part. Orange (234, 88, 12) has a luminance of about 0.245 and so gets white
    // text.
    const double luminance = 0.2126 * linearChannel(color.red() / 255.0)
                             + 0.7152 * linearChannel(color.green() / 255.0)
                             + 0.0722 * linearChannel(color.blue() / 255.0);
    return luminance > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor ThemeProvider::_shiftHue(const QColor &color)
{
    // HSL worked in doubles on 8-bit channels; QColor's own HSL keeps 16-bit steps and
    // would round differently.
    const double r = color.red() / 255.0;
    const double g = color.green() / 255.0;
    const double b = color.blue() / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;

    double hue = 0.0;
    // Greys have no hue and would divide by zero here, so they keep 0. With red as the largest
    // channel the hue is negative when blue exceeds green.
    if (delta > 0.0) {
        if (max == r)
            hue = 60.0 * (g - b) / delta;
        else if (max == g)
            hue = 60.0 * ((b - r) / delta + 2.0);
        else
            hue = 60.0 * ((r - g) / delta + 4.0);
    }
    const double lightness0 = (max + min) / 2.0;
    const double saturation0 =
        lightness0 == 1.0 ? 0.0 : std::clamp(delta / (1.0 - std::abs(2.0 * lightness0 - 1.0)), 0.0, 1.0);

    // fmod keeps the sign of its operand, so 360 is added first: a hue of -50 becomes 344.
    hue = std::fmod(hue + 34.0 + 360.0, 360.0);
    // The lower bound means that a grey input also comes out tinted.
    const double saturation = std::clamp(saturation0 * 0.9, 0.36, 0.88);
    const double lightness = std::clamp(lightness0, 0.34, 0.62);

    // Back from HSL to RGB. Indigo (79, 70, 229) has hue 243.4, saturation 0.754 and lightness
    // 0.586; shifted to 277.4 and 0.678 it gives chroma 0.561, second 0.350 and match 0.306, which
    // is (167, 78, 221).
    const double chroma = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
    const double second = chroma * (1.0 - std::abs(std::fmod(hue / 60.0, 2.0) - 1.0));
    const double match = lightness - chroma / 2.0;
    // Channel values before `match` is added, by the 60-degree sector of the hue.
    const std::array<double, 3> rgb = hue < 60    ? std::array{chroma, second, 0.0}
                                      : hue < 120 ? std::array{second, chroma, 0.0}
                                      : hue < 180 ? std::array{0.0, chroma, second}
                                      : hue < 240 ? std::array{0.0, second, chroma}
                                      : hue < 300 ? std::array{second, 0.0, chroma}
                                                  : std::array{chroma, 0.0, second};
    const auto to8 = [match](double v) {
        return std::clamp(static_cast<int>(std::round((v + match) * 255.0)), 0, 255);
    };
    return QColor(to8(rgb[0]), to8(rgb[1]), to8(rgb[2]), color.alpha());
}

AppTheme ThemeProvider::_buildTheme(Brightness brightness) const
{
    const bool dark = brightness == Brightness::Dark;
    const QColor accent = accentColor();
    const QColor secondary = _shiftHue(accent);
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // Seeded with the accent as chosen, not with the darker fill worked out further down.
    const ColorScheme s = ColorScheme::fromSeed(accent.rgba(), brightness);
    const auto c = [](QRgb argb) { return QColor::fromRgba(argb); };

    AppTheme t;
    t.dark = dark;

    // Seed scheme, then the accent-driven overrides.
    t.inversePrimary = c(s.inversePrimary);
    t.onSecondaryContainer = c(s.onSecondaryContainer);
    t.tertiary = c(s.tertiary);
    t.onTertiary = c(s.onTertiary);
    t.tertiaryContainer = c(s.tertiaryContainer);
    t.onTertiaryContainer = c(s.onTertiaryContainer);
    t.error = c(s.error);
    t.onError = c(s.onError);
    t.errorContainer = c(s.errorContainer);
    t.onErrorContainer = c(s.onErrorContainer);
    t.surface = c(s.surface);
    t.onSurface = c(s.onSurface);
    t.surfaceVariant = c(s.surfaceVariant);
    t.onSurfaceVariant = c(s.onSurfaceVariant);
    t.surfaceContainerHighest = c(s.surfaceContainerHighest);
    t.inverseSurface = c(s.inverseSurface);
    t.onInverseSurface = c(s.onInverseSurface);
    t.outline = c(s.outline);
    t.shadow = c(s.shadow);
    t.scrim = c(s.scrim);

    // White labels on accent fills need 4.5:1: the one accent too light for that
    // (orange) is drawn a few tones darker.
    const QColor fill = c(Contrast::reach(accent.rgb(), {white.rgb()}, 4.5, true));
    t.primary = fill;
    // Judged on the fill, not the raw accent. A colour with 4.5:1 against white has a luminance of
    // at most 1.05 / 4.5 - 0.05 = 0.183, well under the limit for black text.
    t.onPrimary = _idealTextColor(fill);
    // Keeps 18 % of the accent: indigo on light becomes (223, 222, 250). It has to be set before
    // the grounds list below reads it.
    t.primaryContainer = _blend(accent, dark ? black : white, 0.82);
    t.secondary = secondary;
    t.onSecondary = _idealTextColor(secondary);
    t.secondaryContainer = _blend(secondary, dark ? black : white, 0.84);
    // Blends the opposite way to the containers, so that lines stand out from them.
    t.outlineVariant = _blend(accent, dark ? white : black, 0.84);
    t.surfaceTint = QColor::fromRgba(0x00000000);

    // A fixed base with a trace of the accent, so the page colour changes with the accent too.
    t.background = dark ? _blend(QColor::fromRgba(0xFF0B1120), accent, 0.08)
                        : _blend(QColor::fromRgba(0xFFF4F7FB), accent, 0.04);
    t.textColor = t.onSurface;

    // Text on the page, cards, dialogs and tinted chips: darker tones of each hue on
    // light ones, lighter on dark ones.
    // Light dialogs and fields are plain white. Pills, tiles and pressed buttons tint
    // cards and the page with their own ink, up to 20 %: an ink that moves moves its tint,
    // so it is settled over a few rounds.
    const QList<QRgb> grounds{t.background.rgb(), t.surface.rgb(), t.surfaceContainerHighest.rgb(),
                              t.primaryContainer.rgb(), dark ? t.background.rgb() : white.rgb()};
    // Finds a shade that is readable on all the grounds and on its own tint over cards and page.
    // It stops once a round changes nothing, or after eight rounds with the last shade found.
    const auto ink = [&](QRgb lightShade, QRgb darkShade) {
        QRgb out = dark ? darkShade : lightShade;
        for (int round = 0; round < 8; ++round) {
            QList<QRgb> tinted = grounds;
            // Alpha 51 of 255 is the 20 % tint.
            const QRgb tint = (out & 0x00FFFFFFu) | (51u << 24);
            for (const QRgb ground : {t.surface.rgb(), t.background.rgb()})
                tinted.append(Contrast::composite(tint, ground));
            const QRgb next = Contrast::reach(out, tinted, 4.5, !dark);
            if (next == (out | 0xFF000000u))
                break;
            out = next;
        }
        return c(out);
    };
    // Light starts from the already darkened fill, dark from the raw accent, because there the ink
    // has to get lighter.
    t.primaryInk = ink(fill.rgb(), accent.rgb());
    t.onPrimaryContainer = dark ? white : t.primaryInk;
    t.successInk = ink(0xFF047857, 0xFF34D399);
    t.warningInk = ink(0xFFB45309, 0xFFFBBF24);
    t.dangerInk = ink(0xFFB91C1C, 0xFFF87171);
    t.infoInk = ink(0xFF1D4ED8, 0xFF93C5FD);

    // Darkens in both brightnesses, since the text on these fills is white in both.
    const auto statusFill = [&](QRgb shade) {
        return c(Contrast::reach(shade, {white.rgb()}, 4.5, true));
    };
    t.successFill = statusFill(0xFF047857);
    t.warningFill = statusFill(0xFFB45309);
    t.dangerFill = statusFill(0xFFB91C1C);
    t.neutralFill = statusFill(dark ? 0xFF374151 : 0xFF4B5563);
    t.onStatusFill = white;

    // Body text is white at 88 %: both ends are dark enough that it still reaches
    // 4.5:1 wherever the gradient lies under it.
    t.onHero = white;
    t.onHeroVariant = withOpacity(white, 0.88);
    t.heroStart = c(Contrast::reach(fill.rgb(), {white.rgb()}, 6.0, true));
    t.heroEnd = c(Contrast::reach(secondary.rgb(), {white.rgb()}, 6.0, true));
    t.heroButtonColor = white;
    // Contrast is symmetric, so the 6:1 sought for white on heroStart serves heroStart on the
    // white button as well.
    t.onHeroButtonColor = t.heroStart;

    t.cardColor = t.surface;
    t.cardElevation = dark ? 0 : 2;
    t.cardRadius = 16;
    t.cardBorderColor = _blend(t.outlineVariant, accent, dark ? 0.18 : 0.12);
    t.cardBorderWidth = 1;

    t.topBarColor = t.primary;
    t.onTopBarColor = t.onPrimary;
    t.topBarElevation = 0;
    t.topBarCenterTitle = true;

    t.inputFillColor = dark ? withOpacity(t.surfaceContainerHighest, 0.35) : white;
    t.inputRadius = 16;
    t.inputBorderColor = t.outlineVariant;
    t.inputBorderWidth = 1;
    // Uses the ink because primary is tuned against white alone and may be faint on a dark page.
    t.inputFocusedBorderColor = t.primaryInk;
    t.inputFocusedBorderWidth = 1.4;

    t.snackBarRadius = 14;

    t.progressColor = t.primaryInk;
    t.progressTrackColor = withOpacity(t.primaryInk, 0.12);

    t.switchThumbOnColor = t.onPrimary;
    t.switchTrackOnColor = t.primary;
    t.switchThumbOffColor = dark ? withOpacity(white, 0.70) : QColor::fromRgba(0xFFBDBDBD);
    t.switchTrackOffColor = dark ? withOpacity(white, 0.12) : QColor::fromRgba(0xFFE0E0E0);

    // Buttons without a fill take the ink, which is tuned for the page; filled ones take primary
    // with its matching label colour.
    t.textButtonColor = t.primaryInk;
    t.filledButtonColor = t.primary;
    t.onFilledButtonColor = t.onPrimary;
    t.filledButtonElevation = 0;
    t.outlinedButtonColor = t.primaryInk;
    t.outlinedButtonBorderColor = withOpacity(t.primary, 0.35);
    t.buttonRadius = 14;
    return t;
}
