// Every text and icon colour the views draw, against every ground it is drawn on,
// read from the theme the views bind to, in both brightnesses and all six accents.
#include "main/themebridge.h"
#include "providers/colorscheme.h"
#include "providers/themeprovider.h"
#include "support/memorypreferencestore.h"

#include <QMetaProperty>
#include <QTest>

namespace {

// The minimum contrast ratios WCAG level AA asks for: 4.5:1 for ordinary text, 3:1 for large text
// and graphical parts. The pair table takes its limits from these two, and the reach test searches
// against the first.
constexpr double normalText = 4.5;
constexpr double largeOrGraphic = 3.0;   // text from 24 px (18.67 px bold), icons, boundaries

// A colour of the `Theme` singleton ("Theme.danger") or of its scheme ("colors.onSurface").
QColor themeColor(const ThemeBridge &theme, const char *name)
{
    // The prefix decides where the name is looked up: "Theme.danger" loses its first 6 characters
    // and is read as a property of the bridge object, while other names are read from the scheme
    // that theme.colors() returns.
    const QByteArray path(name);
    if (path.startsWith("Theme."))
        return theme.property(path.mid(6).constData()).value<QColor>();
    // Keeps what follows the first dot, so "colors.onSurface" becomes "onSurface". A name without
    // a dot would pass through whole, since indexOf then gives -1 and the cut starts at 0.
    const QByteArray role = path.mid(path.indexOf('.') + 1);
    const QMetaObject &meta = AppTheme::staticMetaObject;
    const int index = meta.indexOfProperty(role.constData());
    // A misspelt or renamed role ends the whole run here with its name, rather than letting some
    // default colour be measured in its place.
    if (index < 0)
        qFatal("no theme role %s", name);
    // The scheme is read through its meta-object as a gadget, not a QObject, so the property is
    // fetched from the address of the object the bridge holds.
    return meta.property(index).readOnGadget(&theme.colors()).value<QColor>();
}

// What the eye gets: each colour painted over the one before it.
QRgb painted(const ThemeBridge &theme, const QList<std::pair<const char *, double>> &layers)
{
    // Painting starts from opaque white. Each list in the table begins with a layer of opacity 1,
    // so white shows through only where that bottom colour itself is translucent.
    QRgb out = qRgb(255, 255, 255);
    for (const auto &[name, opacity] : layers) {
        QColor color = themeColor(theme, name);
        // The layer's opacity multiplies the alpha the colour already has instead of replacing it.
        // An opaque colour listed at 0.14 is painted at 0.14, and a translucent fill listed at 1
        // keeps its own alpha.
        color.setAlphaF(color.alphaF() * opacity);
        // The result so far becomes the ground for the next layer, so the order of the list
        // matters: swapping a tint and its card would give another colour.
        out = Contrast::composite(color.rgba(), out);
    }
    return out;
}

// One row of the table: an ink, the stack of layers beneath it and the ratio the two must reach.
// The strings are literals, so the bare pointers stay valid for the whole run.
struct Pair
{
    // Serves only as the label in the failure message; it takes no part in the measurement.
    const char *use;                                    // where the views draw it
    const char *foreground;
    QList<std::pair<const char *, double>> background;  // bottom layer first
    double required;
};

// Builds the list on the first call and hands out the same one afterwards, so the twelve theme
// rows share it. It holds names rather than colours, which is why one list serves each brightness
// and accent.
const QList<Pair> &pairs()
{
    // The same two colours may appear under several uses with different limits, such as primaryInk
    // on the background as text at 4.5 and as an icon at 3; the stricter row then decides. Tint
    // opacities are literals here, not read from the theme, so a tint changed in a view has to be
    // changed here too. A pill names its ink twice, as foreground and as top layer, because the
    // tint moves the ground towards the ink and lowers the contrast.
    static const QList<Pair> list{
        // Body and secondary text on the page, cards and dialogs.
        {"body text on the page", "colors.onSurface", {{"colors.background", 1}}, normalText},
        {"body text on a card", "colors.onSurface", {{"colors.cardColor", 1}}, normalText},
        {"secondary text on the page", "colors.onSurfaceVariant", {{"colors.background", 1}}, normalText},
        {"secondary text on a card", "colors.onSurfaceVariant", {{"colors.cardColor", 1}}, normalText},
        {"secondary text in a dialog", "colors.onSurfaceVariant", {{"colors.surface", 1}}, normalText},
        {"an account's menu entry", "colors.onSurface", {{"colors.surface", 1}}, normalText},
        // Codes and accent text.
        {"code on an account card", "colors.primaryInk", {{"colors.cardColor", 1}}, normalText},
        {"code in the show-QR card", "colors.primaryInk", {{"colors.surface", 1}}, normalText},
        {"accent text on the page", "colors.primaryInk", {{"colors.background", 1}}, normalText},
        {"text on a primary chip", "colors.onPrimaryContainer", {{"colors.primaryContainer", 1}}, normalText},
        // Action labels (FlatButton, OutlinedButton) on cards, dialogs and the page.
        {"flat button on a card", "colors.textButtonColor", {{"colors.cardColor", 1}}, normalText},
        {"flat button on the page", "colors.textButtonColor", {{"colors.background", 1}}, normalText},
        {"flat button hovered", "colors.textButtonColor",
         {{"colors.surface", 1}, {"colors.textButtonColor", 0.14}}, normalText},
        {"outlined button on a dialog", "colors.outlinedButtonColor", {{"colors.surface", 1}}, normalText},
        {"warning flat button", "Theme.warning", {{"colors.surface", 1}}, normalText},
        {"danger flat button", "Theme.danger", {{"colors.surface", 1}}, normalText},
        {"info outlined button", "Theme.info", {{"colors.surface", 1}}, normalText},
        // Filled buttons and the top bar.
        {"filled button label", "colors.onFilledButtonColor", {{"colors.filledButtonColor", 1}}, normalText},
        {"top bar title and icons", "colors.onTopBarColor", {{"colors.topBarColor", 1}}, normalText},
        {"danger filled button", "colors.onStatusFill", {{"colors.dangerFill", 1}}, normalText},
        {"warning filled button", "colors.onStatusFill", {{"colors.warningFill", 1}}, normalText},
        {"neutral filled button", "colors.onStatusFill", {{"colors.neutralFill", 1}}, normalText},
        // Message bars.
        {"success message bar", "colors.onStatusFill", {{"colors.successFill", 1}}, normalText},
        {"warning message bar", "colors.onStatusFill", {{"colors.warningFill", 1}}, normalText},
        {"error message bar", "colors.onStatusFill", {{"colors.dangerFill", 1}}, normalText},
        {"neutral message bar", "colors.onStatusFill", {{"colors.neutralFill", 1}}, normalText},
        {"primary message bar", "colors.onPrimary", {{"colors.primary", 1}}, normalText},
        {"icon button tooltip", "colors.onInverseSurface", {{"colors.inverseSurface", 1}}, normalText},
        // State text on cards and dialogs, and in the pills tinted with their own ink.
        {"danger text on a card", "Theme.danger", {{"colors.cardColor", 1}}, normalText},
        {"danger text on the page", "Theme.danger", {{"colors.background", 1}}, normalText},
        {"warning text on a card", "Theme.warning", {{"colors.cardColor", 1}}, normalText},
        {"success text on a card", "Theme.success", {{"colors.cardColor", 1}}, normalText},
        {"info text on a card", "Theme.info", {{"colors.cardColor", 1}}, normalText},
        {"\"This device only\" tile, pressed", "Theme.warning",
         {{"colors.surface", 1}, {"Theme.warning", 0.20}}, normalText},
        {"green pill", "Theme.success", {{"colors.cardColor", 1}, {"Theme.success", 0.20}}, normalText},
        {"red pill", "Theme.danger", {{"colors.cardColor", 1}, {"Theme.danger", 0.20}}, normalText},
        {"blue pill", "Theme.info", {{"colors.cardColor", 1}, {"Theme.info", 0.14}}, normalText},
        {"amber pill", "Theme.warning", {{"colors.cardColor", 1}, {"Theme.warning", 0.14}}, normalText},
        {"field error text", "Theme.danger", {{"colors.cardColor", 1}, {"colors.inputFillColor", 1}}, normalText},
        {"notification badge", "colors.onStatusFill", {{"colors.dangerFill", 1}}, normalText},
        // Onboarding: text on both ends of the backdrop, and its main button.
        {"onboarding title, start", "colors.onHero", {{"colors.heroStart", 1}}, normalText},
        {"onboarding title, end", "colors.onHero", {{"colors.heroEnd", 1}}, normalText},
        {"onboarding body, start", "colors.onHeroVariant", {{"colors.heroStart", 1}}, normalText},
        {"onboarding body, end", "colors.onHeroVariant", {{"colors.heroEnd", 1}}, normalText},
        {"onboarding Skip and Back", "colors.onHero", {{"colors.heroEnd", 1}}, normalText},
        {"onboarding Next label", "colors.onHeroButtonColor", {{"colors.heroButtonColor", 1}}, normalText},
        {"onboarding Next against the start", "colors.heroButtonColor", {{"colors.heroStart", 1}}, largeOrGraphic},
        {"onboarding Next against the end", "colors.heroButtonColor", {{"colors.heroEnd", 1}}, largeOrGraphic},
        // Boundaries and indicators.
        {"focused field border", "colors.inputFocusedBorderColor",
         {{"colors.cardColor", 1}, {"colors.inputFillColor", 1}}, largeOrGraphic},
        {"progress bar", "colors.progressColor", {{"colors.cardColor", 1}}, largeOrGraphic},
        {"spinner and accent icons on the page", "colors.primaryInk", {{"colors.background", 1}}, largeOrGraphic},
        {"unread dot", "Theme.success", {{"colors.cardColor", 1}}, largeOrGraphic},
        // Account badges without a brand: the letter (text from 18.5 px, heaviest
        // weight, so normal text) and the lock on the accent's 12 % tint, on a card.
        {"badge letter on the accent's tint", "colors.primaryInk",
         {{"colors.cardColor", 1}, {"colors.primary", 0.12}}, normalText},
        // The selected segment of the theme and list rows: its label, and the segment
        // against its card so the choice shows.
        {"selected segment label", "colors.cardColor", {{"colors.cardColor", 1}, {"colors.primaryInk", 1}}, normalText},
        {"selected segment against its card", "colors.primaryInk", {{"colors.cardColor", 1}}, largeOrGraphic},
        {"unselected segment label, hovered", "colors.onSurface",
         {{"colors.cardColor", 1}, {"colors.onSurface", 0.06}}, normalText},
        // Check boxes, drop-downs and sliders, and the focus ring round every control.
        {"focus ring on a card", "colors.primaryInk", {{"colors.cardColor", 1}}, largeOrGraphic},
        {"focus ring in a dialog", "colors.primaryInk", {{"colors.surface", 1}}, largeOrGraphic},
        {"focus ring on the page", "colors.primaryInk", {{"colors.background", 1}}, largeOrGraphic},
        {"empty check box", "colors.onSurfaceVariant", {{"colors.surface", 1}}, largeOrGraphic},
        {"check mark", "colors.cardColor", {{"colors.surface", 1}, {"colors.primaryInk", 1}}, largeOrGraphic},
        {"drop-down text", "colors.onSurface", {{"colors.surface", 1}, {"colors.inputFillColor", 1}}, normalText},
        {"highlighted drop-down entry", "colors.onSurface",
         {{"colors.surface", 1}, {"colors.primaryInk", 0.12}}, normalText},
        {"slider handle", "colors.primaryInk", {{"colors.surface", 1}}, largeOrGraphic},
    };
    return list;
}

// Labels for test rows and failure messages, indexed by the same number that is passed to
// setAccentColor. The order must follow the provider's numbering, or a failure is reported under
// the wrong accent.
const char *const accentNames[] = {"indigo", "teal", "orange", "red", "blue", "violet"};

} // namespace

// Qt Test runs the private slots in the order they are declared and calls each one once per row of
// its _data partner. The checks of ratio and composite therefore come before the theme test that
// relies on them.
class TestContrast : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The checker itself, on pairs whose ratios are known.
    void ratioOfKnownPairs_data();
    void ratioOfKnownPairs();
    void compositeOfKnownLayers_data();
    void compositeOfKnownLayers();
    void everyPairReachesItsRatio_data();
    void everyPairReachesItsRatio();
    void reachKeepsHueAndStopsAtTheFirstPassingTone_data();
    void reachKeepsHueAndStopsAtTheFirstPassingTone();
};

// The extremes are 21, from (1 + 0.05) / (0 + 0.05), and 1 for equal colours. The two greys one
// step apart, #767676 and #777777, pin the formula closely on either side of the 4.5 limit. The
// last row shows that ratio does not blend, so callers must flatten translucent colours first.
void TestContrast::ratioOfKnownPairs_data()
{
    QTest::addColumn<QRgb>("a");
    QTest::addColumn<QRgb>("b");
    QTest::addColumn<double>("ratio");

    QTest::newRow("black on white") << QRgb(0xFF000000) << QRgb(0xFFFFFFFF) << 21.0;
    QTest::newRow("white on black, either order") << QRgb(0xFFFFFFFF) << QRgb(0xFF000000) << 21.0;
    QTest::newRow("#767676 on white, just above 4.5") << QRgb(0xFF767676) << QRgb(0xFFFFFFFF) << 4.54;
    QTest::newRow("#777777 on white, just below 4.5") << QRgb(0xFF777777) << QRgb(0xFFFFFFFF) << 4.48;
    QTest::newRow("#949494 on white, about 3") << QRgb(0xFF949494) << QRgb(0xFFFFFFFF) << 3.03;
    QTest::newRow("a colour on itself") << QRgb(0xFF4F46E5) << QRgb(0xFF4F46E5) << 1.0;
    QTest::newRow("pure red on white") << QRgb(0xFFFF0000) << QRgb(0xFFFFFFFF) << 4.00;
    QTest::newRow("alpha is ignored") << QRgb(0x00000000) << QRgb(0x80FFFFFF) << 21.0;
}

void TestContrast::ratioOfKnownPairs()
{
    QFETCH(QRgb, a);
    QFETCH(QRgb, b);
    QFETCH(double, ratio);
    const double measured = Contrast::ratio(a, b);
    // The expected values carry two decimals, so half a unit of the second decimal is allowed.
    // Pure red on white comes to about 3.998 and matches the 4.00 in its row.
    QVERIFY2(std::abs(measured - ratio) < 0.005, qPrintable(QString::number(measured, 'f', 4)));
}

// The blended rows can be checked by hand. Alpha 0x80 is 128/255, which leaves 127 of white's 255,
// or 0x7F. Alpha 0x33 is exactly a fifth, so green and blue keep 204, or 0xCC, while red stays at
// 255.
void TestContrast::compositeOfKnownLayers_data()
{
    QTest::addColumn<QRgb>("over");
    QTest::addColumn<QRgb>("under");
    QTest::addColumn<QRgb>("result");

    QTest::newRow("opaque covers") << QRgb(0xFF123456) << QRgb(0xFFFFFFFF) << QRgb(0xFF123456);
    QTest::newRow("transparent leaves the ground") << QRgb(0x00123456) << QRgb(0xFFABCDEF) << QRgb(0xFFABCDEF);
    QTest::newRow("half black on white") << QRgb(0x80000000) << QRgb(0xFFFFFFFF) << QRgb(0xFF7F7F7F);
    QTest::newRow("a fifth of red on white") << QRgb(0x33FF0000) << QRgb(0xFFFFFFFF) << QRgb(0xFFFFCCCC);
}

void TestContrast::compositeOfKnownLayers()
{
    QFETCH(QRgb, over);
    QFETCH(QRgb, under);
    QFETCH(QRgb, result);
    // Comparing the colours as hex names makes a mismatch print readable values instead of plain
    // integers.
    QCOMPARE(QColor(Contrast::composite(over, under)).name(QColor::HexArgb), QColor(result).name(QColor::HexArgb));
}

void TestContrast::everyPairReachesItsRatio_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("accent");
    // Two rows per accent, twelve in all. The bound has to match the number of entries in
    // accentNames, which is indexed here and again in the failure message.
    for (int accent = 0; accent < 6; ++accent) {
        QTest::addRow("light %s", accentNames[accent]) << false << accent;
        QTest::addRow("dark %s", accentNames[accent]) << true << accent;
    }
}

// Sets up one theme, then measures each pair of the table in it: the layers are flattened to a
// ground, the ink is painted on that ground, and the ratio between the two is held against the
// pair's limit.
void TestContrast::everyPairReachesItsRatio()
{
    QFETCH(bool, dark);
    QFETCH(int, accent);

    // Store, provider and bridge are created anew for each row, so no mode or accent carries over
    // from the one before. They are destroyed in reverse order, so each outlives what was built on
    // it.
    MemoryPreferenceStore store;
    ThemeProvider provider(store);
    provider.setThemeMode(dark ? ThemeProvider::ThemeMode::Dark : ThemeProvider::ThemeMode::Light);
    provider.setAccentColor(accent);
    const ThemeBridge theme(provider, [] { return false; });
    // Confirms that the requested brightness took effect before anything is measured. Otherwise a
    // row named "dark" could pass on light colours.
    QCOMPARE(theme.dark(), dark);

    // Failures are gathered rather than raised one at a time, so a single run lists each pair that
    // falls short in this theme.
    QStringList failures;
    for (const Pair &pair : pairs()) {
        const QRgb ground = painted(theme, pair.background);
        // The ink may be translucent too, and ratio ignores alpha, so it is blended onto the
        // ground first and the visible colour is what gets compared.
        const QRgb ink = Contrast::composite(themeColor(theme, pair.foreground).rgba(), ground);
        const double ratio = Contrast::ratio(ink, ground);
        // A ratio exactly at the limit passes, and nothing is rounded in its favour: 4.496 fails a
        // limit of 4.5 even though the message would show it as 4.50.
        if (ratio < pair.required) {
            failures << QStringLiteral("%1 (%2 on %3): %4:1, needs %5:1 [%6, %7]")
                            .arg(QLatin1String(pair.use), QLatin1String(pair.foreground),
                                 QColor(ground).name(), QString::number(ratio, 'f', 2),
                                 QString::number(pair.required), QLatin1String(dark ? "dark" : "light"),
                                 QLatin1String(accentNames[accent]));
        }
    }
    if (!failures.isEmpty())
        QFAIL(qPrintable(failures.join(u'\n')));
}

// The third column gives the direction of the search: darker against white, lighter against the
// near-black ground. The first three colours start below 4.5 (amber on white is about 2.1, the
// orange about 3.6, the indigo about 2.8), so they have to move; the green starts near 5.5 and
// must not. White serves as the ground for the orange although it is the text there, since the
// ratio is the same either way round.
void TestContrast::reachKeepsHueAndStopsAtTheFirstPassingTone_data()
{
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<QRgb>("ground");
    QTest::addColumn<bool>("darker");

    QTest::newRow("amber on white") << QRgb(0xFFF59E0B) << QRgb(0xFFFFFFFF) << true;
    QTest::newRow("orange under white text") << QRgb(0xFFEA580C) << QRgb(0xFFFFFFFF) << true;
    QTest::newRow("indigo on near-black") << QRgb(0xFF4F46E5) << QRgb(0xFF101530) << false;
    QTest::newRow("already passing") << QRgb(0xFF047857) << QRgb(0xFFFFFFFF) << true;
}

void TestContrast::reachKeepsHueAndStopsAtTheFirstPassingTone()
{
    QFETCH(QRgb, color);
    QFETCH(QRgb, ground);
    QFETCH(bool, darker);

    const QRgb reached = Contrast::reach(color, {ground}, normalText, darker);
    QVERIFY(Contrast::ratio(reached, ground) >= normalText);
    // A colour that already passes must come back unchanged. The return is needed because the
    // final check would not hold for it: a shade one tone lighter than the green still passes.
    if (Contrast::ratio(color, ground) >= normalText) {
        QCOMPARE(reached, color);
        return;
    }
    // A few degrees of hue are allowed because converting a tone back to 8-bit RGB rounds it and
    // may have to fit it into the displayable range.
    QVERIFY(std::abs(Hct::fromArgb(reached).hue() - Hct::fromArgb(color).hue()) < 3.0);
    // One tone back towards the original no longer passes: it is the nearest shade.
    const Hct hct = Hct::fromArgb(reached);
    // Rebuilds the neighbouring shade with the original colour's chroma, as the reached colour may
    // have lost some on conversion. The step undoes the search direction: after darkening to tone
    // 45 it tries 46, after lightening to 45 it tries 44.
    const QRgb nearer = Hct::from(hct.hue(), Hct::fromArgb(color).chroma(),
                                  hct.tone() + (darker ? 1.0 : -1.0)).toArgb();
    QVERIFY(Contrast::ratio(nearer, ground) < normalText);
}

// Generates a main with a core application only, so no display is needed; the colour arithmetic
// does without one. The moc include that follows is required because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestContrast)
#include "tst_contrast.moc"
