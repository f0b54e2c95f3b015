#pragma once

#include <QList>
#include <QRgb>

enum class Brightness { Light, Dark };

// A colour as CAM16 hue and chroma plus L* tone: the HCT space of Material 3.
class Hct final
{
public:
    [[nodiscard]] static Hct fromArgb(QRgb argb);
    // The sRGB colour nearest to the wanted values: hue and tone are kept, and chroma
    // is lowered to the most the gamut holds at that hue and tone.
    [[nodiscard]] static Hct from(double hue, double chroma, double tone);

    [[nodiscard]] double hue() const { return m_hue; }
    [[nodiscard]] double chroma() const { return m_chroma; }
    [[nodiscard]] double tone() const { return m_tone; }
    [[nodiscard]] QRgb toArgb() const { return m_argb; }

private:
    explicit Hct(QRgb argb);

    QRgb m_argb = 0;
    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
};

// Every tone (0 black .. 100 white) of one HCT hue and chroma.
class TonalPalette final
{
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}

    [[nodiscard]] QRgb tone(double tone) const;
    [[nodiscard]] double hue() const { return m_hue; }
    [[nodiscard]] double chroma() const { return m_chroma; }

private:
    double m_hue;
    double m_chroma;
};

// The Material 3 colour roles generated from one seed colour: the "tonal spot"
// scheme at standard contrast (primary chroma 36, secondary 16, tertiary hue + 60 at
// chroma 24, neutrals 6 and 8, error hue 25 at chroma 84). Opaque ARGB values.
struct ColorScheme
{
    QRgb primary = 0;
    QRgb onPrimary = 0;
    QRgb primaryContainer = 0;
    QRgb onPrimaryContainer = 0;
    QRgb inversePrimary = 0;
    QRgb secondary = 0;
    QRgb onSecondary = 0;
    QRgb secondaryContainer = 0;
    QRgb onSecondaryContainer = 0;
    QRgb tertiary = 0;
    QRgb onTertiary = 0;
    QRgb tertiaryContainer = 0;
    QRgb onTertiaryContainer = 0;
    QRgb error = 0;
    QRgb onError = 0;
    QRgb errorContainer = 0;
    QRgb onErrorContainer = 0;
    QRgb surface = 0;
    QRgb onSurface = 0;
    QRgb surfaceVariant = 0;
    QRgb onSurfaceVariant = 0;
    QRgb surfaceDim = 0;
    QRgb surfaceBright = 0;
    QRgb surfaceContainerLowest = 0;
    QRgb surfaceContainerLow = 0;
    QRgb surfaceContainer = 0;
    QRgb surfaceContainerHigh = 0;
    QRgb surfaceContainerHighest = 0;
    QRgb inverseSurface = 0;
    QRgb onInverseSurface = 0;
    QRgb outline = 0;
    QRgb outlineVariant = 0;
    QRgb shadow = 0;
    QRgb scrim = 0;
    QRgb surfaceTint = 0;

    [[nodiscard]] static ColorScheme fromSeed(QRgb seed, Brightness brightness);

    bool operator==(const ColorScheme &) const = default;
};

// WCAG 2.1 contrast between opaque colours, and moving a colour along its own tone
// until it reaches a contrast: the hue is kept, chroma only as far as the gamut holds.
namespace Contrast {

// Relative luminance, 0 black .. 1 white.
[[nodiscard]] double luminance(QRgb argb);
// 1 .. 21; the alpha of either colour is ignored.
[[nodiscard]] double ratio(QRgb a, QRgb b);
// `over` painted on `under` at over's alpha; the result is opaque.
[[nodiscard]] QRgb composite(QRgb over, QRgb under);
// `color` itself when it reaches `target` against every one of `backgrounds`, else the
// nearest tone of its hue that does, darker or lighter as `darker` says.
[[nodiscard]] QRgb reach(QRgb color, const QList<QRgb> &backgrounds, double target, bool darker);

} // namespace Contrast
