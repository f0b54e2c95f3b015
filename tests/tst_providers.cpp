/*
 * Checks the stored appearance choices, the colours derived from an accent and the signed-in
 * identity, without a window. The theme tests put values into an in-memory store, build a
 * ThemeProvider over it and compare the provider, its changed signal and the store after a call; a
 * second provider over the same store plays the next start. Colour tests call the helpers,
 * palettes and schemes directly or read a finished AppTheme, and compare with literals or with the
 * blend rule written out here. The AuthProvider tests need no store: they move one object between
 * offline and signed in and count its notices.
 */
#include "providers/authprovider.h"
#include "providers/colorscheme.h"
#include "providers/themeprovider.h"
#include "support/memorypreferencestore.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using ThemeMode = ThemeProvider::ThemeMode;

namespace {

// The keys are spelled out here instead of being taken from the provider. Renaming one there would
// lose the choices users have already stored, and fails here.
const QString modeKey = QStringLiteral("theme_mode");
const QString accentKey = QStringLiteral("accent_color_index");

// Records the order of writes on top of an in-memory store.
class RecordingPreferenceStore final : public PreferenceStore
{
public:
    MemoryPreferenceStore inner;
    // Holds the keys in call order, without values. Reads leave no trace in it.
    QStringList writes;

    std::optional<QString> getString(const QString &key) const override { return inner.getString(key); }
    std::optional<bool> getBool(const QString &key) const override { return inner.getBool(key); }
    std::optional<qint64> getInt(const QString &key) const override { return inner.getInt(key); }
    bool contains(const QString &key) const override { return inner.contains(key); }
    QStringList keys() const override { return inner.keys(); }
    bool setString(const QString &key, const QString &value) override
    {
        // Noted before the inner store answers, so a write that fails is listed too.
        writes << key;
        return inner.setString(key, value);
    }
    bool setBool(const QString &key, bool value) override
    {
        writes << key;
        return inner.setBool(key, value);
    }
    bool setInt(const QString &key, qint64 value) override
    {
        writes << key;
        return inner.setInt(key, value);
    }
    bool remove(const QString &key) override
    {
        // A removal is listed like a write, so deleting a key before setting it would break the
        // expected order.
        writes << key;
        return inner.remove(key);
    }
};

// The blend rule written out on whole 8-bit channels, kept apart from the code under test.
QRgb lerpArgb(QRgb from, QRgb to, double amount)
{
    // Adding 0.5 before floor rounds to the nearest whole channel. Red 79 mixed 0.82 towards 255
    // gives 79 + 176 x 0.82 = 223.32, so 223.
    const auto mix = [amount](int a, int b) { return static_cast<int>(std::floor(a + (b - a) * amount + 0.5)); };
    // Alpha is mixed like the colour channels; two opaque colours therefore stay opaque.
    return qRgba(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to)),
                 mix(qAlpha(from), qAlpha(to)));
}

QString hex(QRgb argb)
{
    // Padding to eight digits keeps a zero alpha visible: transparent black reads 0x00000000. Only
    // the digits are put in upper case, not the prefix.
    return u"0x"_s + QString::number(argb, 16).rightJustified(8, u'0').toUpper();
}

// Opaque, with alpha 0xFF, because the comparisons cover alpha as well as colour.
constexpr QRgb black = 0xFF000000;
constexpr QRgb white = 0xFFFFFFFF;

// The position is the index that setAccentColor() takes and the store keeps, so the order must
// match the provider's list. The names below only label test rows and follow the same order.
const QRgb accents[6] = {0xFF4F46E5, 0xFF0F766E, 0xFFEA580C, 0xFFDC2626, 0xFF2563EB, 0xFF7C3AED};
const char *const accentNames[6] = {"indigo", "teal", "orange", "red", "blue", "violet"};

} // namespace

// Compare colours as hex text so a failure shows both values readably.
#define COMPARE_ARGB(actual, expected) QCOMPARE(hex(actual), hex(expected))

// Test methods build their own stores and providers, so no result depends on the order in which
// they run.
class TestProviders final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadPreferences_data();
    void loadPreferences();
    void setAccentColor_data();
    void setAccentColor();
    void setThemeModeNotifiesAndSavesEvenWithoutChange();
    void toggleTheme_data();
    void toggleTheme();
    void everyChangeWritesBothKeysInOrder();
    void failedWriteKeepsChoiceInMemoryOnly();
    void appearanceSwitchesAreStored_data();
    void appearanceSwitchesAreStored();

    void idealTextColor_data();
    void idealTextColor();
    void shiftHue_data();
    void shiftHue();
    void accentOverrides_data();
    void accentOverrides();
    void componentStyling_data();
    void componentStyling();
    void lightAndDarkThemesFollowAccent();

    void hctRoundTripsAccents();
    void tonalPaletteTones_data();
    void tonalPaletteTones();
    void outOfGamutChromaIsClampedKeepingHueAndTone();
    void seedSchemeRoles_data();
    void seedSchemeRoles();

    void sessionScopeKey_data();
    void sessionScopeKey();
    void continueOfflineClearsIdentity();
    void everyAuthCallNotifies();
};

// ---- ThemeProvider: stored choice ----

void TestProviders::loadPreferences_data()
{
    QTest::addColumn<QVariant>("storedMode");     // invalid: key absent
    QTest::addColumn<QVariant>("storedAccent");
    QTest::addColumn<ThemeMode>("expectedMode");
    QTest::addColumn<int>("expectedIndex");

    // A default QVariant is invalid, which put() in the test takes as "write nothing".
    const QVariant absent;
    QTest::newRow("nothing stored gives system and index 0") << absent << absent << ThemeMode::System << 0;
    QTest::newRow("light") << QVariant(u"light"_s) << absent << ThemeMode::Light << 0;
    QTest::newRow("dark") << QVariant(u"dark"_s) << absent << ThemeMode::Dark << 0;
    QTest::newRow("system") << QVariant(u"system"_s) << absent << ThemeMode::System << 0;
    QTest::newRow("Dark in the wrong case gives system") << QVariant(u"Dark"_s) << absent << ThemeMode::System << 0;
    QTest::newRow("unknown name gives system") << QVariant(u"sepia"_s) << absent << ThemeMode::System << 0;
    // Right key, wrong type: the number is stored with setInt(), and the load must fall back to
    // system instead of converting it.
    QTest::newRow("mode stored as a number gives system") << QVariant(qint64(2)) << absent << ThemeMode::System << 0;
    QTest::newRow("accent 3") << absent << QVariant(qint64(3)) << ThemeMode::System << 3;
    QTest::newRow("accent 5, the last") << absent << QVariant(qint64(5)) << ThemeMode::System << 5;
    // With six accents the valid range is 0 to 5. The nearest values outside it, 6 and -1, give
    // index 0; they aren't clamped to the closest end.
    QTest::newRow("accent 6 is out of range") << absent << QVariant(qint64(6)) << ThemeMode::System << 0;
    QTest::newRow("accent -1 is out of range") << absent << QVariant(qint64(-1)) << ThemeMode::System << 0;
    QTest::newRow("accent stored as text is ignored") << absent << QVariant(u"3"_s) << ThemeMode::System << 0;
    QTest::newRow("both stored") << QVariant(u"light"_s) << QVariant(qint64(4)) << ThemeMode::Light << 4;
}

void TestProviders::loadPreferences()
{
    QFETCH(QVariant, storedMode);
    QFETCH(QVariant, storedAccent);
    QFETCH(ThemeMode, expectedMode);
    QFETCH(int, expectedIndex);

    MemoryPreferenceStore store;
    // Picks the setter by the variant's type, so a row can put text or a number under either key.
    // A failing QVERIFY in here leaves only the lambda, not the test method.
    const auto put = [&store](const QString &key, const QVariant &value) {
        if (value.typeId() == QMetaType::QString)
            QVERIFY(store.setString(key, value.toString()));
        else if (value.isValid())
            QVERIFY(store.setInt(key, value.toLongLong()));
    };
    put(modeKey, storedMode);
    put(accentKey, storedAccent);

    ThemeProvider provider(store);
    // Connected before the load, so a notice sent during loading would be counted.
    QSignalSpy spy(&provider, &ThemeProvider::changed);
    provider.loadPreferences();

    QCOMPARE(provider.themeMode(), expectedMode);
    QCOMPARE(provider.accentColorIndex(), expectedIndex);
    // Loading is silent even when it changes the mode or the accent, so anything that read the
    // theme earlier isn't told to read it again.
    QCOMPARE(spy.count(), 0);
}

void TestProviders::setAccentColor_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("accepted");

    // Both ends of the valid range, then the first value beyond each end.
    QTest::newRow("0") << 0 << true;
    QTest::newRow("5") << 5 << true;
    QTest::newRow("6 is ignored") << 6 << false;
    QTest::newRow("-1 is ignored") << -1 << false;
}

void TestProviders::setAccentColor()
{
    QFETCH(int, index);
    QFETCH(bool, accepted);

    MemoryPreferenceStore store;
    // Starts from 2, which no row uses, so an accepted index and an ignored one always leave
    // different values behind.
    QVERIFY(store.setInt(accentKey, 2));
    ThemeProvider provider(store);
    provider.loadPreferences();
    QSignalSpy spy(&provider, &ThemeProvider::changed);

    provider.setAccentColor(index);

    QCOMPARE(spy.count(), accepted ? 1 : 0);
    QCOMPARE(provider.accentColorIndex(), accepted ? index : 2);
    QCOMPARE(store.getInt(accentKey), std::optional<qint64>(accepted ? index : 2));
    // The mode key was absent at the start and an accepted accent saves both keys, so its presence
    // tells whether a save took place at all.
    QCOMPARE(store.contains(modeKey), accepted);
}

void TestProviders::setThemeModeNotifiesAndSavesEvenWithoutChange()
{
    MemoryPreferenceStore store;
    ThemeProvider provider(store);
    QSignalSpy spy(&provider, &ThemeProvider::changed);

    // A new provider is already on system, so this sets the value it has. It must still notify and
    // save, unlike the on/off switches, which stay quiet when nothing changes.
    provider.setThemeMode(ThemeMode::System);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(store.getString(modeKey), std::optional<QString>(u"system"_s));
    // The default accent is written along with the mode, though nobody chose it.
    QCOMPARE(store.getInt(accentKey), std::optional<qint64>(0));
}

void TestProviders::toggleTheme_data()
{
    QTest::addColumn<ThemeMode>("from");
    QTest::addColumn<bool>("platformIsDark");
    QTest::addColumn<ThemeMode>("to");
    QTest::addColumn<QString>("storedName");

    // Only system looks at the platform: on a dark OS the user sees dark, so the toggle has to
    // give light.
    QTest::newRow("system on a dark OS gives light") << ThemeMode::System << true << ThemeMode::Light << u"light"_s;
    QTest::newRow("system on a light OS gives dark") << ThemeMode::System << false << ThemeMode::Dark << u"dark"_s;
    QTest::newRow("light gives dark") << ThemeMode::Light << false << ThemeMode::Dark << u"dark"_s;
    // With an explicit mode the platform flag has no say; this row would give light if it did.
    QTest::newRow("light on a dark OS still gives dark") << ThemeMode::Light << true << ThemeMode::Dark << u"dark"_s;
    QTest::newRow("dark gives light") << ThemeMode::Dark << false << ThemeMode::Light << u"light"_s;
    QTest::newRow("dark on a dark OS gives light") << ThemeMode::Dark << true << ThemeMode::Light << u"light"_s;
}

void TestProviders::toggleTheme()
{
    QFETCH(ThemeMode, from);
    QFETCH(bool, platformIsDark);
    QFETCH(ThemeMode, to);
    QFETCH(QString, storedName);

    MemoryPreferenceStore store;
    QVERIFY(store.setString(modeKey, ThemeProvider::themeModeName(from)));
    // An accent other than the default shows that toggling writes back the current index, not 0.
    QVERIFY(store.setInt(accentKey, 3));
    ThemeProvider provider(store);
    provider.loadPreferences();
    // Makes sure the stored name was read back as the starting mode. Otherwise the provider would
    // be on system and the toggle would test a different case.
    QCOMPARE(provider.themeMode(), from);
    QSignalSpy spy(&provider, &ThemeProvider::changed);

    provider.toggleTheme(platformIsDark);

    QCOMPARE(provider.themeMode(), to);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(store.getString(modeKey), std::optional<QString>(storedName));
    QCOMPARE(store.getInt(accentKey), std::optional<qint64>(3));
}

void TestProviders::everyChangeWritesBothKeysInOrder()
{
    RecordingPreferenceStore store;
    ThemeProvider provider(store);
    // Mode first, then accent, whichever of the two was changed.
    const QStringList pair{modeKey, accentKey};

    provider.setThemeMode(ThemeMode::Dark);
    // The list is never cleared, so the expected value grows by one pair with each accepted
    // change.
    QCOMPARE(store.writes, pair);
    provider.setAccentColor(4);
    QCOMPARE(store.writes, pair + pair);
    // Dark becomes light here; the argument matters only in system mode.
    provider.toggleTheme(false);
    QCOMPARE(store.writes, pair + pair + pair);
    provider.setAccentColor(9);   // ignored: nothing written
    QCOMPARE(store.writes, pair + pair + pair);

    QCOMPARE(store.getString(modeKey), std::optional<QString>(u"light"_s));
    QCOMPARE(store.getInt(accentKey), std::optional<qint64>(4));
}

// The on/off appearance choices: their default, a change stored and read by the
// next start, and a change kept for this run when the store fails.
void TestProviders::appearanceSwitchesAreStored_data()
{
    QTest::addColumn<QString>("key");
    // The two switches have opposite defaults, so a missing key can't simply be read as false.
    QTest::addColumn<bool>("whenAbsent");
    QTest::newRow("compact list") << u"compact_list"_s << false;
    QTest::newRow("service icons") << u"load_service_icons"_s << true;
}

void TestProviders::appearanceSwitchesAreStored()
{
    QFETCH(QString, key);
    QFETCH(bool, whenAbsent);
    MemoryPreferenceStore store;
    ThemeProvider provider(store);
    provider.loadPreferences();
    // Chooses which pair of accessors the two lambdas below use, so one test body serves both
    // switches.
    const bool compact = key == u"compact_list"_s;
    const auto get = [compact](const ThemeProvider &p) { return compact ? p.compactList() : p.loadServiceIcons(); };
    const auto set = [compact](ThemeProvider &p, bool on) {
        compact ? p.setCompactList(on) : p.setLoadServiceIcons(on);
    };
    QCOMPARE(get(provider), whenAbsent);

    QSignalSpy spy(&provider, &ThemeProvider::changed);
    set(provider, !whenAbsent);
    set(provider, !whenAbsent);   // no change: no second notice
    // Two calls with the same value give one notice: the second finds nothing to change.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(store.getBool(key), std::optional<bool>(!whenAbsent));
    // Built over the same store without sharing memory with the first provider, so it can know the
    // choice only from what was saved.
    ThemeProvider nextRun(store);
    nextRun.loadPreferences();
    QCOMPARE(get(nextRun), !whenAbsent);

    store.failWrites = true;
    // Must be set up before the call that logs. The open middle of the pattern covers the wording
    // for both switches, and the test fails if no such warning comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Could not save the .* choice"_s));
    set(provider, whenAbsent);
    QCOMPARE(get(provider), whenAbsent);
    // The store still has the earlier value, so memory and store now differ; the next start would
    // bring back the stored one.
    QCOMPARE(store.getBool(key), std::optional<bool>(!whenAbsent));
}

void TestProviders::failedWriteKeepsChoiceInMemoryOnly()
{
    MemoryPreferenceStore store;
    QVERIFY(store.setString(modeKey, u"light"_s));
    QVERIFY(store.setInt(accentKey, 1));
    ThemeProvider provider(store);
    provider.loadPreferences();
    // Attached after the load and before the failing calls, so both of those must still notify.
    QSignalSpy spy(&provider, &ThemeProvider::changed);

    store.failWrites = true;
    const QRegularExpression warning(u"Could not save the theme choice"_s);
    // Three warnings are expected: one from each setter and one from the direct _savePreferences()
    // call further down. An expected message that never arrives fails the test, so this count must
    // follow the number of failing saves.
    for (int i = 0; i < 3; ++i)
        QTest::ignoreMessage(QtWarningMsg, warning);
    provider.setThemeMode(ThemeMode::Dark);
    provider.setAccentColor(3);

    QCOMPARE(spy.count(), 2);
    QCOMPARE(provider.themeMode(), ThemeMode::Dark);
    QCOMPARE(provider.accentColorIndex(), 3);
    // The theme is built from the choice in memory, so the failed save doesn't hold back the new
    // colour.
    QCOMPARE(provider.darkTheme().primary, QColor::fromRgba(accents[3]));
    // The setters give the caller no result, so the failure is read from the save itself. This
    // call uses up the third expected warning.
    QVERIFY(!provider._savePreferences());

    // The next start sees what was stored before.
    store.failWrites = false;
    ThemeProvider nextRun(store);
    nextRun.loadPreferences();
    // Neither dark nor accent 3 got through, so the pair stored at the top comes back whole.
    QCOMPARE(nextRun.themeMode(), ThemeMode::Light);
    QCOMPARE(nextRun.accentColorIndex(), 1);
}

// ---- ThemeProvider: building the theme ----

void TestProviders::idealTextColor_data()
{
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<QRgb>("expected");

    // Its luminance is about 0.117, well below the 0.45 line: blue is strong in it but has the
    // smallest weight.
    QTest::newRow("default indigo accent takes white") << QRgb(0xFF4F46E5) << white;
    QTest::newRow("very light yellow takes black") << QRgb(0xFFFFF9C4) << black;
    QTest::newRow("white takes black") << white << black;
    QTest::newRow("black takes white") << black << white;
    // Grey 178 has luminance 0.4452, grey 179 has 0.4508: the 0.45 line runs between.
    QTest::newRow("grey 178 takes white") << QRgb(0xFFB2B2B2) << white;
    QTest::newRow("grey 179 takes black") << QRgb(0xFFB3B3B3) << black;
    // Channel weights: green counts 0.7152, red 0.2126, blue 0.0722.
    QTest::newRow("pure green takes black") << QRgb(0xFF00FF00) << black;
    QTest::newRow("pure red takes white") << QRgb(0xFFFF0000) << white;
    QTest::newRow("pure blue takes white") << QRgb(0xFF0000FF) << white;
}

void TestProviders::idealTextColor()
{
    QFETCH(QRgb, color);
    QFETCH(QRgb, expected);
    // The text colour is compared with its alpha, so a translucent black or white would fail.
    COMPARE_ARGB(ThemeProvider::_idealTextColor(QColor::fromRgba(color)).rgba(), expected);
}

void TestProviders::shiftHue_data()
{
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<QRgb>("expected");

    // Worked by hand in HSL: hue + 34, saturation x 0.9 within 0.36..0.88, lightness
    // within 0.34..0.62.
    QTest::newRow("indigo: H 243 S 0.75 L 0.59") << QRgb(0xFF4F46E5) << QRgb(0xFFA74EDD);
    // Lightness (118 + 15) / 510 = 0.26 is raised to 0.34 and saturation 0.774 x 0.9 becomes
    // 0.697. The strongest channel is then 0.577, or 147 (0x93), and the weakest 0.103, or 26
    // (0x1A).
    QTest::newRow("teal: lightness 0.26 raised to 0.34") << QRgb(0xFF0F766E) << QRgb(0xFF1A5893);
    QTest::newRow("orange: hue 21 to 55") << QRgb(0xFFEA580C) << QRgb(0xFFDFCD17);
    QTest::newRow("red: hue 0 to 34") << QRgb(0xFFDC2626) << QRgb(0xFFD38C2F);
    QTest::newRow("blue") << QRgb(0xFF2563EB) << QRgb(0xFF5C2FE1);
    QTest::newRow("violet: hue wraps past 360") << QRgb(0xFF7C3AED) << QRgb(0xFFDA43E4);
    // Grey counts as hue 0 and moves to 34. With saturation 0.36 and lightness 0.502 the channels
    // run from 0.323 to 0.681, so blue is 82 and red 174. Green lies 34/60 of the way up, at 134.
    QTest::newRow("grey: saturation 0 raised to 0.36") << QRgb(0xFF808080) << QRgb(0xFFAE8652);
    // Saturation 1 x 0.9 = 0.90 is cut to 0.88 and lightness 0.88 to 0.62, so even a near-white
    // accent gives a strong second colour.
    QTest::newRow("pale yellow: saturation and lightness capped") << QRgb(0xFFFFF9C4) << QRgb(0xFFA4F349);
}

void TestProviders::shiftHue()
{
    QFETCH(QRgb, color);
    QFETCH(QRgb, expected);
    COMPARE_ARGB(ThemeProvider::_shiftHue(QColor::fromRgba(color)).rgba(), expected);
}

void TestProviders::accentOverrides_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QRgb>("secondary");
    QTest::addColumn<QRgb>("onSecondary");
    QTest::addColumn<QRgb>("background");

    // Secondary colours and page backgrounds worked by hand.
    const QRgb secondaries[6] = {0xFFA74EDD, 0xFF1A5893, 0xFFDFCD17, 0xFFD38C2F, 0xFF5C2FE1, 0xFFDA43E4};
    // Only the yellow made from orange lies above the 0.45 luminance line, at about 0.59, and
    // takes black. The next lightest, 0xFFD38C2F, has about 0.33.
    const QRgb onSecondaries[6] = {white, white, black, white, white, white};
    // The base 0xFFF4F7FB moved 4% towards the accent. For indigo, red goes from 244 to 244 - 165
    // x 0.04 = 237.4, which is 0xED.
    const QRgb lightBackgrounds[6] = {0xFFEDF0FA, 0xFFEBF2F5, 0xFFF4F1F1, 0xFFF3EFF2, 0xFFECF1FA, 0xFFEFEFFA};
    // The base 0xFF0B1120 moved 8% towards the accent. For indigo, red goes from 11 to 11 + 68 x
    // 0.08 = 16.4, which is 0x10.
    const QRgb darkBackgrounds[6] = {0xFF101530, 0xFF0B1926, 0xFF1D171E, 0xFF1C1320, 0xFF0D1830, 0xFF141430};
    // Gives twelve rows, a light and a dark one for each accent, so a failure names the accent and
    // the theme.
    for (int i = 0; i < 6; ++i) {
        QTest::addRow("%s light", accentNames[i]) << i << false << secondaries[i] << onSecondaries[i]
                                                  << lightBackgrounds[i];
        QTest::addRow("%s dark", accentNames[i]) << i << true << secondaries[i] << onSecondaries[i]
                                                 << darkBackgrounds[i];
    }
}

void TestProviders::accentOverrides()
{
    QFETCH(int, index);
    QFETCH(bool, dark);
    QFETCH(QRgb, secondary);
    QFETCH(QRgb, onSecondary);
    QFETCH(QRgb, background);

    MemoryPreferenceStore store;
    ThemeProvider provider(store);
    // The setter changes the index in memory at once, so the theme can be read without a load.
    provider.setAccentColor(index);
    const AppTheme theme = dark ? provider.darkTheme() : provider.lightTheme();
    const QRgb accent = accents[index];

    QCOMPARE(theme.dark, dark);
    // The accent fills, but for orange, too light for white labels, which goes darker.
    if (index == 2)
        QVERIFY(Contrast::ratio(theme.primary.rgba(), white) >= 4.5
                && theme.primary.rgba() != accent);
    else
        COMPARE_ARGB(theme.primary.rgba(), accent);
    // White holds for orange too, because its fill was darkened until white reads on it.
    COMPARE_ARGB(theme.onPrimary.rgba(), white);
    // Mixed from the accent itself, not from theme.primary; for orange the two differ. The dark
    // container for indigo is 0xFF0E0D29, 18% of each accent channel.
    COMPARE_ARGB(theme.primaryContainer.rgba(), lerpArgb(accent, dark ? black : white, 0.82));
    // The ink is read from the same theme, so in light mode this checks only that the two roles
    // agree, not what the ink colour is.
    COMPARE_ARGB(theme.onPrimaryContainer.rgba(), dark ? white : theme.primaryInk.rgba());
    COMPARE_ARGB(theme.secondary.rgba(), secondary);
    COMPARE_ARGB(theme.onSecondary.rgba(), onSecondary);
    COMPARE_ARGB(theme.secondaryContainer.rgba(), lerpArgb(secondary, dark ? black : white, 0.84));
    // Runs the other way from the containers: the light theme mixes towards black and the dark one
    // towards white, which sets lines off from the filled areas.
    COMPARE_ARGB(theme.outlineVariant.rgba(), lerpArgb(accent, dark ? white : black, 0.84));
    // Fully transparent, so surfaces get no tint. The colour channels are compared too and must be
    // zero.
    COMPARE_ARGB(theme.surfaceTint.rgba(), QRgb(0x00000000));
    COMPARE_ARGB(theme.background.rgba(), background);
    // The background is checked twice, against the hand-worked value above and against the blend
    // rule, so a slip in lerpArgb() can't pass unnoticed.
    COMPARE_ARGB(theme.background.rgba(),
                 dark ? lerpArgb(0xFF0B1120, accent, 0.08) : lerpArgb(0xFFF4F7FB, accent, 0.04));

    // Roles left to the seed scheme.
    const ColorScheme scheme = ColorScheme::fromSeed(accent, dark ? Brightness::Dark : Brightness::Light);
    // These roles pass through unchanged from a scheme seeded with the plain accent, for orange as
    // well, even though its primary is darkened.
    COMPARE_ARGB(theme.surface.rgba(), scheme.surface);
    COMPARE_ARGB(theme.onSurface.rgba(), scheme.onSurface);
    COMPARE_ARGB(theme.tertiary.rgba(), scheme.tertiary);
    COMPARE_ARGB(theme.error.rgba(), scheme.error);
    COMPARE_ARGB(theme.outline.rgba(), scheme.outline);
    COMPARE_ARGB(theme.surfaceContainerHighest.rgba(), scheme.surfaceContainerHighest);
}

void TestProviders::componentStyling_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<qreal>("cardElevation");
    // How far the card border moves from the outline colour towards the accent, as a share from 0
    // to 1.
    QTest::addColumn<double>("cardBorderTowardsAccent");
    QTest::addColumn<QRgb>("switchThumbOff");
    QTest::addColumn<QRgb>("switchTrackOff");

    // White at 70% and 12% opacity: alpha 179 and 31.
    QTest::newRow("dark") << true << qreal(0) << 0.18 << QRgb(0xB3FFFFFF) << QRgb(0x1FFFFFFF);
    // The light theme uses opaque greys when a switch is off, where the dark one lets the surface
    // show through translucent white.
    QTest::newRow("light") << false << qreal(2) << 0.12 << QRgb(0xFFBDBDBD) << QRgb(0xFFE0E0E0);
}

void TestProviders::componentStyling()
{
    QFETCH(bool, dark);
    QFETCH(qreal, cardElevation);
    QFETCH(double, cardBorderTowardsAccent);
    QFETCH(QRgb, switchThumbOff);
    QFETCH(QRgb, switchTrackOff);

    MemoryPreferenceStore store;
    ThemeProvider provider(store);
    // Orange is the one accent whose fill differs from the accent itself. A component that takes
    // its colour from the wrong one of the two would go unnoticed with the other five.
    provider.setAccentColor(2);
    const AppTheme t = dark ? provider.darkTheme() : provider.lightTheme();
    const QRgb accent = accents[2];
    const QRgb primary = t.primary.rgba();
    // Drops the alpha byte so that an expected colour can be put together with another opacity.
    const QRgb primaryRgb = primary & 0x00FFFFFF;

    COMPARE_ARGB(t.cardColor.rgba(), t.surface.rgba());
    QCOMPARE(t.cardElevation, cardElevation);
    QCOMPARE(t.cardRadius, qreal(16));
    QCOMPARE(t.cardBorderWidth, qreal(1));
    // Starts from the theme's own outline colour and moves towards the plain accent, not towards
    // the darkened primary.
    COMPARE_ARGB(t.cardBorderColor.rgba(), lerpArgb(t.outlineVariant.rgba(), accent, cardBorderTowardsAccent));

    // Filled parts, such as this bar, the filled button and the track of a switch that is on, take
    // primary with onPrimary on top.
    COMPARE_ARGB(t.topBarColor.rgba(), primary);
    COMPARE_ARGB(t.onTopBarColor.rgba(), t.onPrimary.rgba());
    QCOMPARE(t.topBarElevation, qreal(0));
    QVERIFY(t.topBarCenterTitle);

    // Dark fields: the highest surface container at 35% opacity (alpha 89).
    COMPARE_ARGB(t.inputFillColor.rgba(),
                 dark ? (t.surfaceContainerHighest.rgba() & 0x00FFFFFF) | 0x59000000 : white);
    QCOMPARE(t.inputRadius, qreal(16));
    COMPARE_ARGB(t.inputBorderColor.rgba(), t.outlineVariant.rgba());
    // Lines and text drawn straight on a surface use primaryInk instead of primary; the progress
    // bar and the text and outlined buttons below follow the same split.
    COMPARE_ARGB(t.inputFocusedBorderColor.rgba(), t.primaryInk.rgba());
    QCOMPARE(t.inputFocusedBorderWidth, qreal(1.4));

    QCOMPARE(t.snackBarRadius, qreal(14));
    COMPARE_ARGB(t.progressColor.rgba(), t.primaryInk.rgba());
    COMPARE_ARGB(t.progressTrackColor.rgba(), (t.primaryInk.rgba() & 0x00FFFFFF) | 0x1F000000);   // 12%: alpha 31

    COMPARE_ARGB(t.switchThumbOnColor.rgba(), t.onPrimary.rgba());
    COMPARE_ARGB(t.switchTrackOnColor.rgba(), primary);
    COMPARE_ARGB(t.switchThumbOffColor.rgba(), switchThumbOff);
    COMPARE_ARGB(t.switchTrackOffColor.rgba(), switchTrackOff);

    COMPARE_ARGB(t.textButtonColor.rgba(), t.primaryInk.rgba());
    COMPARE_ARGB(t.filledButtonColor.rgba(), primary);
    COMPARE_ARGB(t.onFilledButtonColor.rgba(), t.onPrimary.rgba());
    QCOMPARE(t.filledButtonElevation, qreal(0));
    COMPARE_ARGB(t.outlinedButtonColor.rgba(), t.primaryInk.rgba());
    // The outline comes from primary although the label of the same button comes from primaryInk,
    // so the two can differ in more than opacity.
    COMPARE_ARGB(t.outlinedButtonBorderColor.rgba(), primaryRgb | 0x59000000);   // 35%: alpha 89
    QCOMPARE(t.buttonRadius, qreal(14));
    COMPARE_ARGB(t.textColor.rgba(), t.onSurface.rgba());
}

void TestProviders::lightAndDarkThemesFollowAccent()
{
    MemoryPreferenceStore store;
    ThemeProvider provider(store);
    // Kept as a value, so it still holds the indigo theme after the accent changes below.
    const AppTheme indigoLight = provider.lightTheme();
    QVERIFY(indigoLight != provider.darkTheme());
    QCOMPARE(provider.lightTheme(), indigoLight);   // rebuilt on read, same result

    QSignalSpy spy(&provider, &ThemeProvider::changed);
    provider.setAccentColor(1);
    QCOMPARE(spy.count(), 1);
    QVERIFY(provider.lightTheme() != indigoLight);
    // Goes through the property system, the way QML reads the theme, and must give the new accent
    // as the getter does. Teal is dark enough to be used unchanged.
    COMPARE_ARGB(provider.property("lightTheme").value<AppTheme>().primary.rgba(), accents[1]);
    // The list offered to the views must have as many entries as there are valid indexes.
    QCOMPARE(provider.property("accentColors").toList().size(), 6);
    // Checks one position in the list, since an index chosen from it is handed back to
    // setAccentColor().
    QCOMPARE(provider.property("accentColors").toList().at(2).value<QColor>(), QColor::fromRgba(accents[2]));
}

// ---- Seed scheme (HCT and tonal palettes) ----

void TestProviders::hctRoundTripsAccents()
{
    for (const QRgb accent : accents) {
        const Hct hct = Hct::fromArgb(accent);
        // Split into hue, chroma and tone and put together again, an accent must come back
        // exactly, to the last bit of each channel.
        COMPARE_ARGB(Hct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb(), accent);
        // A palette keeps hue and chroma and varies the tone, so at the accent's own tone it must
        // meet the accent itself.
        COMPARE_ARGB(TonalPalette(hct.hue(), hct.chroma()).tone(hct.tone()), accent);
    }
}

void TestProviders::tonalPaletteTones_data()
{
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("tone");
    QTest::addColumn<QRgb>("expected");

    // Published reference values of the Material 3 colour utilities. Palettes as the
    // core palette builds them: primary at chroma max(48, seed's), secondary 16,
    // tertiary hue + 60 at 24, neutral 4, error hue 25 at 84.
    const Hct baseline = Hct::fromArgb(0xFF6750A4);
    const double bHue = baseline.hue();
    // The lower limit of 48 keeps the primary palette colourful for a dull seed; a stronger seed
    // keeps its own chroma.
    const double bChroma = std::max(48.0, baseline.chroma());
    // fmod brings the sum back below a full turn: 320 + 60 = 380 becomes 20.
    const double bTertiary = std::fmod(bHue + 60.0, 360.0);
    QTest::newRow("baseline primary 40 is the seed") << bHue << bChroma << 40.0 << QRgb(0xFF6750A4);
    // The older printed token reads 0xFFD0BCFF; the current solver gives 0xFFCFBCFF.
    QTest::newRow("baseline primary 80") << bHue << bChroma << 80.0 << QRgb(0xFFCFBCFF);
    // At tone 100 there is no room for colour, so hue and chroma stop mattering and the result is
    // plain white.
    QTest::newRow("baseline primary 100") << bHue << bChroma << 100.0 << white;
    QTest::newRow("baseline secondary 40") << bHue << 16.0 << 40.0 << QRgb(0xFF625B71);
    QTest::newRow("baseline secondary 80") << bHue << 16.0 << 80.0 << QRgb(0xFFCBC2DB);
    QTest::newRow("baseline tertiary 40") << bTertiary << 24.0 << 40.0 << QRgb(0xFF7E5260);
    QTest::newRow("baseline tertiary 80") << bTertiary << 24.0 << 80.0 << QRgb(0xFFEFB8C8);
    QTest::newRow("baseline neutral 99") << bHue << 4.0 << 99.0 << QRgb(0xFFFFFBFF);
    QTest::newRow("baseline neutral 10") << bHue << 4.0 << 10.0 << QRgb(0xFF1C1B1E);
    QTest::newRow("baseline neutral 90") << bHue << 4.0 << 90.0 << QRgb(0xFFE6E1E6);

    const Hct magenta = Hct::fromArgb(0xFFFA2BEC);
    // The same lower limit as for the baseline seed.
    const double mChroma = std::max(48.0, magenta.chroma());
    QTest::newRow("magenta primary 10") << magenta.hue() << mChroma << 10.0 << QRgb(0xFF390035);
    QTest::newRow("magenta primary 20") << magenta.hue() << mChroma << 20.0 << QRgb(0xFF5C0057);
    QTest::newRow("magenta primary 30") << magenta.hue() << mChroma << 30.0 << QRgb(0xFF83007B);
    QTest::newRow("magenta primary 40") << magenta.hue() << mChroma << 40.0 << QRgb(0xFFAB00A2);
    QTest::newRow("magenta primary 80") << magenta.hue() << mChroma << 80.0 << QRgb(0xFFFFABEE);
    QTest::newRow("magenta primary 90") << magenta.hue() << mChroma << 90.0 << QRgb(0xFFFFD7F3);

    // The error palette takes nothing from a seed; hue and chroma are fixed, so errors look alike
    // under every accent.
    QTest::newRow("error 10") << 25.0 << 84.0 << 10.0 << QRgb(0xFF410002);
    QTest::newRow("error 20") << 25.0 << 84.0 << 20.0 << QRgb(0xFF690005);
    QTest::newRow("error 30") << 25.0 << 84.0 << 30.0 << QRgb(0xFF93000A);
    QTest::newRow("error 40") << 25.0 << 84.0 << 40.0 << QRgb(0xFFBA1A1A);
    QTest::newRow("error 80") << 25.0 << 84.0 << 80.0 << QRgb(0xFFFFB4AB);
    QTest::newRow("error 90") << 25.0 << 84.0 << 90.0 << QRgb(0xFFFFDAD6);

    // Pure blue at its own chroma: the low tones lie on the gamut edge.
    const Hct blue = Hct::fromArgb(0xFF0000FF);
    // So light a tone can't hold blue's full chroma on a screen, so the solver lowers it and
    // returns a near-white.
    QTest::newRow("blue 95") << blue.hue() << blue.chroma() << 95.0 << QRgb(0xFFF1EFFF);
    QTest::newRow("blue 70") << blue.hue() << blue.chroma() << 70.0 << QRgb(0xFF9DA3FF);
    QTest::newRow("blue 50") << blue.hue() << blue.chroma() << 50.0 << QRgb(0xFF5A64FF);
    QTest::newRow("blue 40") << blue.hue() << blue.chroma() << 40.0 << QRgb(0xFF343DFF);
    // Red and green are already 0, so only the blue channel is left to set the tone.
    QTest::newRow("blue 30, gamut edge") << blue.hue() << blue.chroma() << 30.0 << QRgb(0xFF0000EF);
    QTest::newRow("blue 20, gamut edge") << blue.hue() << blue.chroma() << 20.0 << QRgb(0xFF0001AC);
    QTest::newRow("blue 10") << blue.hue() << blue.chroma() << 10.0 << QRgb(0xFF00006E);
    // The other end of the scale: tone 0 is black whatever the hue and chroma.
    QTest::newRow("blue 0") << blue.hue() << blue.chroma() << 0.0 << black;
}

void TestProviders::tonalPaletteTones()
{
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(double, tone);
    QFETCH(QRgb, expected);
    COMPARE_ARGB(TonalPalette(hue, chroma).tone(tone), expected);
}

void TestProviders::outOfGamutChromaIsClampedKeepingHueAndTone()
{
    // Seven hues around the circle with a dark, a middle and a light tone give 21 combinations.
    for (const double hue : {0.0, 27.0, 90.0, 150.0, 209.0, 282.0, 330.0}) {
        for (const double tone : {20.0, 50.0, 85.0}) {
            // A chroma of 200 is more than a screen colour can reach at these tones, so from() has
            // to give way somewhere, and it must be in the chroma.
            const Hct hct = Hct::from(hue, 200.0, tone);
            // Not compared exactly, because the result is rounded to whole 8-bit channels and read
            // back.
            QVERIFY2(std::abs(hct.tone() - tone) < 0.5, qPrintable(QString::number(hct.tone())));
            // Distance around the circle. For 359 against 0 the plain difference is 359; 359 - 180
            // = 179 and 180 - 179 = 1, so the error counts as one degree.
            const double hueError = 180.0 - std::abs(std::abs(hct.hue() - hue) - 180.0);
            QVERIFY2(hueError < 4.0, qPrintable(QStringLiteral("%1 vs %2").arg(hct.hue()).arg(hue)));
            // Shows that the returned object reports the chroma it reached, not the one asked for.
            QVERIFY(hct.chroma() < 200.0);
        }
    }
}

void TestProviders::seedSchemeRoles_data()
{
    QTest::addColumn<bool>("dark");
    // A role is named by text, which the test looks up in a table; a new role must be added to
    // that table too.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QRgb>("expected");

    // Published tonal-spot values for seed 0xFF0000FF at standard contrast.
    QTest::newRow("light primary") << false << u"primary"_s << QRgb(0xFF555992);
    QTest::newRow("light primary container") << false << u"primaryContainer"_s << QRgb(0xFFE0E0FF);
    QTest::newRow("light on primary container") << false << u"onPrimaryContainer"_s << QRgb(0xFF11144B);
    QTest::newRow("light surface") << false << u"surface"_s << QRgb(0xFFFBF8FF);
    QTest::newRow("light on surface") << false << u"onSurface"_s << QRgb(0xFF1B1B21);
    QTest::newRow("light on secondary") << false << u"onSecondary"_s << white;
    QTest::newRow("light on tertiary") << false << u"onTertiary"_s << white;
    QTest::newRow("light on error") << false << u"onError"_s << white;
    QTest::newRow("dark primary") << true << u"primary"_s << QRgb(0xFFBEC2FF);
    QTest::newRow("dark primary container") << true << u"primaryContainer"_s << QRgb(0xFF3E4278);
    QTest::newRow("dark on primary container") << true << u"onPrimaryContainer"_s << QRgb(0xFFE0E0FF);
    QTest::newRow("dark on tertiary container") << true << u"onTertiaryContainer"_s << QRgb(0xFFFFD8EE);
    // In the dark scheme the text on coloured areas is a dark shade of the same palette, where the
    // light rows above expect white.
    QTest::newRow("dark on secondary") << true << u"onSecondary"_s << QRgb(0xFF2E2F42);
    QTest::newRow("dark on tertiary") << true << u"onTertiary"_s << QRgb(0xFF46263B);
    QTest::newRow("dark on error") << true << u"onError"_s << QRgb(0xFF690005);
    QTest::newRow("dark surface") << true << u"surface"_s << QRgb(0xFF131318);
    QTest::newRow("dark on surface") << true << u"onSurface"_s << QRgb(0xFFE4E1E9);
}

void TestProviders::seedSchemeRoles()
{
    QFETCH(bool, dark);
    QFETCH(QString, role);
    QFETCH(QRgb, expected);

    // For this pure blue seed the light primary is 0xFF555992, far greyer than the seed: the
    // scheme sets its own chroma, so its primary isn't the accent.
    const ColorScheme s = ColorScheme::fromSeed(0xFF0000FF, dark ? Brightness::Dark : Brightness::Light);
    const QHash<QString, QRgb> roles{
        {u"primary"_s, s.primary},
        {u"primaryContainer"_s, s.primaryContainer},
        {u"onPrimaryContainer"_s, s.onPrimaryContainer},
        {u"onSecondary"_s, s.onSecondary},
        {u"onTertiary"_s, s.onTertiary},
        {u"onTertiaryContainer"_s, s.onTertiaryContainer},
        {u"onError"_s, s.onError},
        {u"surface"_s, s.surface},
        {u"onSurface"_s, s.onSurface},
    };
    // value() gives 0 for a name it doesn't know, so a mistyped role is caught here and not
    // reported as a wrong colour.
    QVERIFY(roles.contains(role));
    COMPARE_ARGB(roles.value(role), expected);
}

// ---- AuthProvider ----

void TestProviders::sessionScopeKey_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("expected");

    QTest::newRow("user id wins") << u"alice"_s << u"42"_s << u"user:42"_s;
    // An id that is present but empty doesn't fall back to the user name; the key is just the
    // prefix.
    QTest::newRow("empty user id still wins over the name") << u"alice"_s << u""_s << u"user:"_s;
    // A null QString passed as the id counts as present, and the session is still signed in.
    QTest::newRow("null text counts as an empty id") << u"alice"_s << QString() << u"user:"_s;
}

void TestProviders::sessionScopeKey()
{
    QFETCH(QString, username);
    QFETCH(QString, userId);
    QFETCH(QString, expected);

    AuthProvider auth;
    // Before any sign-in the key already has a usable value, the same one that continueOffline()
    // leads back to.
    QCOMPARE(auth.sessionScopeKey(), u"offline"_s);
    auth.setUserData(username, u"a@example.com"_s, userId);

    QVERIFY(auth.isSignedIn());
    QVERIFY(!auth.isOffline());
    QCOMPARE(auth.sessionScopeKey(), expected);
    QCOMPARE(auth.property("sessionScopeKey").toString(), expected);
    // The id must be held, even when empty. Null and empty QStrings compare equal, so the null row
    // doesn't tell which of the two was kept.
    QCOMPARE(auth.userId(), std::optional<QString>(userId));
}

void TestProviders::continueOfflineClearsIdentity()
{
    AuthProvider auth;
    QVERIFY(auth.isOffline());
    QVERIFY(!auth.isSignedIn());
    // Tests for absence, not for empty text: an unset field is a different state from one set to
    // an empty string.
    QVERIFY(!auth.username() && !auth.email() && !auth.userId());

    auth.setUserData(u"alice"_s, u"a@example.com"_s, u"42"_s);
    QCOMPARE(auth.username(), std::optional<QString>(u"alice"_s));
    QCOMPARE(auth.email(), std::optional<QString>(u"a@example.com"_s));
    QCOMPARE(auth.property("username").toString(), u"alice"_s);

    auth.continueOffline();
    QVERIFY(auth.isOffline());
    QVERIFY(!auth.isSignedIn());
    QCOMPARE(auth.sessionScopeKey(), u"offline"_s);
    // nullopt, not an empty string: nothing of the former user may remain once offline.
    QCOMPARE(auth.username(), std::nullopt);
    QCOMPARE(auth.email(), std::nullopt);
    QCOMPARE(auth.userId(), std::nullopt);
    // The property system has no use for an absent optional, so QML readers get text that is
    // empty.
    QCOMPARE(auth.property("userId").toString(), QString());
}

void TestProviders::everyAuthCallNotifies()
{
    AuthProvider auth;
    QSignalSpy spy(&auth, &AuthProvider::changed);

    // A call that changes nothing still notifies, so a listener can't take a notice as proof of a
    // different identity and should compare sessionScopeKey() if that matters.
    auth.continueOffline();   // already offline
    QCOMPARE(spy.count(), 1);
    auth.setUserData(u"alice"_s, QString(), u"42"_s);
    QCOMPARE(spy.count(), 2);
    auth.setUserData(u"alice"_s, QString(), u"42"_s);   // same identity again
    QCOMPARE(spy.count(), 3);
    // One user can replace another without going offline in between, and listeners get a single
    // notice for the switch.
    auth.setUserData(u"bob"_s, QString(), u"7"_s);   // another user replaces the first
    QCOMPARE(spy.count(), 4);
    QCOMPARE(auth.sessionScopeKey(), u"user:7"_s);
    auth.continueOffline();
    QCOMPARE(spy.count(), 5);
}

// Runs without a GUI application: colours, stores and signals need none, so no display is
// required.
QTEST_GUILESS_MAIN(TestProviders)
#include "tst_providers.moc"
