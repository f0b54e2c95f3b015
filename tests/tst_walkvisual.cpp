// How the views look to a user: hover that ends when something covers the item or
// the pointer leaves, message bars that leave every button free, focus rings in the
// accent, and marks and selections that read on their ground. Drawn by the real
// views, in the real window where the app's own flows matter.
#include "main/qmlmessenger.h"
#include "providers/colorscheme.h"
#include "screens/notifications/clearnotificationsrequest.h"
#include "screens/settings/settingsappearance.h"
#include "support/appwalk.h"
#include "support/memorypreferencestore.h"
#include "support/uifixture.h"
#include "support/viewprobe.h"

#include <QImage>

using namespace Qt::StringLiterals;

namespace {

constexpr double normalText = 4.5;
constexpr double largeOrGraphic = 3.0;

const char *const accentNames[] = {"indigo", "teal", "orange", "red", "blue", "violet"};

// The item's objectName, else the nearest named ancestor's with the item's type.
QString describe(const QQuickItem *item)
{
    if (!item->objectName().isEmpty())
        return item->objectName();
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->objectName().isEmpty())
            return QStringLiteral("%1 in %2").arg(QLatin1String(item->metaObject()->className()), up->objectName());
    }
    return QLatin1String(item->metaObject()->className());
}

QList<QQuickItem *> descendants(QQuickItem *root)
{
    QList<QQuickItem *> all;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        all.append(item);
        pending.append(item->childItems());
    }
    return all;
}

// The first text drawn inside `item`.
QQuickItem *firstText(QQuickItem *item)
{
    for (QQuickItem *each : descendants(item)) {
        if (QByteArray(each->metaObject()->className()).startsWith("QQuickText"))
            return each;
    }
    return nullptr;
}

// How many pixels of `area` changed from `before` to `after` and are now `ink`.
int pixelsTurnedTo(const QImage &before, const QImage &after, QRect area, QColor ink)
{
    area &= after.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb now = after.pixel(x, y);
            if (now == before.pixel(x, y))
                continue;
            if (std::abs(qRed(now) - ink.red()) <= 6 && std::abs(qGreen(now) - ink.green()) <= 6
                && std::abs(qBlue(now) - ink.blue()) <= 6)
                ++count;
        }
    }
    return count;
}

// Draws `target` without the keyboard, then gives it the keyboard as Tab does and
// waits for a ring of at least `ringPixels` pixels in `ink` around it.
void expectRingIn(QQuickWindow &window, QQuickItem *target, QColor ink, const char *what)
{
    QVERIFY2(target, what);
    target->setFocus(false);
    QTRY_VERIFY(!target->hasActiveFocus());
    const QImage before = window.grabWindow();
    target->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(target->hasActiveFocus());
    const QRect area = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()))
                           .toAlignedRect()
                           .adjusted(-8, -8, 8, 8);
    // A 2-pixel ring round the smallest of them (a 20-pixel handle) has about 200.
    QTRY_VERIFY2_WITH_TIMEOUT(pixelsTurnedTo(before, window.grabWindow(), area, ink) >= 60,
                              qPrintable(QStringLiteral("%1: no ring in %2").arg(QLatin1String(what), ink.name())),
                              2000);
}

double ratioOn(QColor ink, QRgb ground)
{
    return Contrast::ratio(Contrast::composite(ink.rgba(), ground), ground);
}

} // namespace

class TestWalkVisual final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void hoverEndsWhenCoveredOrLeft_data();
    void hoverEndsWhenCoveredOrLeft();
    void messageBarLeavesButtonsFree_data();
    void messageBarLeavesButtonsFree();
    void focusRingsTakeTheAccent_data();
    void focusRingsTakeTheAccent();
    void consentCheckBoxRingTakesTheAccent();
    void marksAndSelectionsReadOnTheirGround_data();
    void marksAndSelectionsReadOnTheirGround();

private:
    // What reports the pointer over it, outside `top` (the dialog or sheet that is
    // on top): mouse areas and controls that say so, and popups (tooltips) shown.
    QStringList hoveredOutside(const QQuickItem *top) const;
    // The items that take clicks and show (within every clipping parent) inside `area`,
    // the message layer left out.
    QStringList clickableUnder(const QRectF &area) const;
};

void TestWalkVisual::init()
{
    startServices();
}

void TestWalkVisual::cleanup()
{
    stopApp();
}

QStringList TestWalkVisual::hoveredOutside(const QQuickItem *top) const
{
    QStringList found;
    QList<QQuickItem *> pending{m_view->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item == top || !item->isVisible())
            continue;
        pending.append(item->childItems());
        if (item->property("containsMouse").toBool() || item->property("hovered").toBool())
            found << describe(item);
        // A popup's item belongs to the popup, which holds a tooltip's text.
        if (QByteArray(item->metaObject()->className()).startsWith("QQuickPopupItem"))
            found << QStringLiteral("a popup: ") + (item->parent() ? item->parent()->property("text").toString() : QString());
    }
    return found;
}

QStringList TestWalkVisual::clickableUnder(const QRectF &area) const
{
    const QQuickItem *layer = visibleItem("messageLayer");
    QStringList found;
    QList<std::pair<QQuickItem *, QRectF>> pending{{m_view->contentItem(), QRectF(QPointF(), m_view->size())}};
    while (!pending.isEmpty()) {
        const auto [item, clip] = pending.takeFirst();
        if (item == layer || !item->isVisible() || !item->isEnabled() || item->opacity() == 0)
            continue;
        const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) & clip;
        const QRectF covered = shown & area;
        if (item->acceptedMouseButtons() != Qt::NoButton && covered.width() >= 1 && covered.height() >= 1)
            found << describe(item);
        for (QQuickItem *child : item->childItems())
            pending.append({child, item->clip() ? shown : clip});
    }
    return found;
}

void TestWalkVisual::hoverEndsWhenCoveredOrLeft_data()
{
    QTest::addColumn<QString>("cover");
    QTest::newRow("a dialog opens over the header's Settings") << u"dialog"_s;
    QTest::newRow("the accent sheet opens over its row") << u"sheet"_s;
    QTest::newRow("the pointer leaves the window") << u"leave"_s;
}

void TestWalkVisual::hoverEndsWhenCoveredOrLeft()
{
    QFETCH(QString, cover);
    SETUP_STEP(startUnlocked());
    if (cover == u"dialog")
        SETUP_STEP(addAccount(u"GitHub"_s, u"JBSWY3DPEHPK3PXP"_s));

    QQuickItem *hovered = visibleItem("settingsButton");
    if (cover == u"sheet") {
        click(hovered);
        QQuickItem *settings = nullptr;
        QTRY_VERIFY((settings = visibleItem("settingsPage")));
        QTRY_VERIFY((hovered = visibleItem("accentColorRow", settings)));
        // The row can sit below the fold; the keyboard brings it into view.
        hovered->forceActiveFocus(Qt::TabFocusReason);
        QTest::qWait(400);
    }
    QVERIFY(hovered);
    const QPoint at = hovered->mapToScene(QPointF(hovered->width() / 2, hovered->height() / 2)).toPoint();
    QTest::mouseMove(m_view.get(), at);
    QTRY_VERIFY(!hoveredOutside(nullptr).isEmpty());
    if (cover != u"sheet") {   // the header's icon buttons name themselves in a tooltip
        QTRY_VERIFY2(hoveredOutside(nullptr).contains(u"a popup: Settings"_s),
                     qPrintable(hoveredOutside(nullptr).join(u", ")));
    }

    QQuickItem *top = nullptr;
    if (cover == u"leave") {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m_view.get(), &leave);
    } else if (cover == u"dialog") {
        // The edit dialog of the one account, as its card's menu opens it; the pointer
        // stays where it is.
        auto *home = visibleItem("homePage");
        auto *actions = home->property("controller").value<QObject *>()->property("actions").value<QObject *>();
        QString id;
        for (QQuickItem *item : descendants(visibleItem("accountList"))) {
            if (item->property("accountId").isValid())
                id = item->property("accountId").toString();
        }
        QVERIFY(!id.isEmpty());
        QVERIFY(QMetaObject::invokeMethod(actions, "editTitle", Q_ARG(QString, id)));
        QTRY_VERIFY((top = visibleItem("textInputDialog")));
    } else {
        press(hovered);
        QTRY_VERIFY((top = visibleItem("accentPickerSheet")));
    }
    QTRY_VERIFY2(hoveredOutside(top).isEmpty(), qPrintable(hoveredOutside(top).join(u", ")));
}

void TestWalkVisual::messageBarLeavesButtonsFree_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<QString>("lastButton");
    QTest::addColumn<bool>("floating");
    QTest::newRow("floating bar over the add page")
        << u"addButton"_s << u"addAccountPage"_s << u"addButton"_s << true;
    QTest::newRow("plain bar over the settings page")
        << u"settingsButton"_s << u"settingsPage"_s << u"sessionButton"_s << false;
}

void TestWalkVisual::messageBarLeavesButtonsFree()
{
    QFETCH(QString, opener);
    QFETCH(QString, pageName);
    QFETCH(QString, lastButton);
    QFETCH(bool, floating);
    SETUP_STEP(startUnlocked());
    click(visibleItem(qPrintable(opener)));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem(qPrintable(pageName))));

    // A bar that stays while the page is looked at, as the pages' own flows show them.
    auto *messenger = m_view->rootObject()->property("messenger").value<QmlMessenger *>();
    QVERIFY(messenger);
    Message message = floating ? Message::neutral(u"Your codes are saved on this device."_s)
                               : Message::plainSuccess(u"Saved."_s);
    message.durationMs = 60'000;
    messenger->show(message);
    QQuickItem *layer = visibleItem("messageLayer");
    QQuickItem *bar = nullptr;
    QTRY_VERIFY((bar = visibleItem("messageBar", layer)));
    const qreal gap = floating ? 24 : 0;
    QTRY_COMPARE(bar->y() + bar->height(), layer->height() - gap);
    QTRY_COMPARE(bar->opacity(), 1.0);
    const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));

    QTRY_VERIFY2(clickableUnder(barRect).isEmpty(), qPrintable(clickableUnder(barRect).join(u", ")));

    // The page's last button is still there to reach: scrolled to the end, it stands
    // clear of the bar.
    QQuickItem *button = visibleItem(qPrintable(lastButton), page);
    QVERIFY(button);
    QQuickItem *flick = button->parentItem();
    while (flick && flick->property("contentY").isNull())
        flick = flick->parentItem();
    QVERIFY(flick);
    const auto scrollToEnd = [&] {
        flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toReal() - flick->height()));
    };
    scrollToEnd();
    const auto clear = [&] {
        scrollToEnd();   // follows the page's layout as it settles
        const QRectF rect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        const QRectF view = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
        return view.contains(rect) && !rect.intersects(barRect);
    };
    QTRY_VERIFY2(clear(), qPrintable(lastButton));
}

void TestWalkVisual::focusRingsTakeTheAccent_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("accent");

    const QList<std::pair<const char *, const char *>> controls{
        {"screens/notifications/ClearNotificationsDialog.qml", "typeComboBox"},
        {"screens/notifications/ClearNotificationsDialog.qml", "keepUnreadCheckBox"},
        {"screens/login/LengthSlider.qml", "lengthSlider"},
    };
    for (const auto &[view, control] : controls) {
        for (int accent = 0; accent < 6; ++accent) {
            for (const bool dark : {false, true}) {
                QTest::addRow("%s, %s %s", control, dark ? "dark" : "light", accentNames[accent])
                    << QString::fromLatin1(view) << QString::fromLatin1(control) << dark << accent;
            }
        }
    }
}

void TestWalkVisual::focusRingsTakeTheAccent()
{
    QFETCH(QString, view);
    QFETCH(QString, control);
    QFETCH(bool, dark);
    QFETCH(int, accent);

    MemoryPreferenceStore store;
    ThemeProvider provider(store);
    provider.setThemeMode(dark ? ThemeProvider::ThemeMode::Dark : ThemeProvider::ThemeMode::Light);
    provider.setAccentColor(accent);
    ViewProbe probe(provider);
    const QVariantMap properties = view.contains(u"LengthSlider")
        ? QVariantMap{{u"objectName"_s, u"length"_s}, {u"lengthText"_s, u"Length"_s},
                      {u"suggestText"_s, u"Suggest a password"_s}}
        : QVariantMap{{u"args"_s, ClearNotificationsRequest{}.toArgs()}};
    QQuickItem *root = probe.load(view, properties);
    QVERIFY(root);
    expectRingIn(probe.view, ViewProbe::itemNamed(root, control), probe.theme.colors().primaryInk, qPrintable(control));
}

void TestWalkVisual::consentCheckBoxRingTakesTheAccent()
{
    SETUP_STEP(startFresh());
    QQuickItem *consent = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((consent = visibleItem("legalConsentScreen")), 10'000);
    QTRY_COMPARE(visibleItem("launchScreen"), nullptr);
    QQuickItem *box = visibleItem("agreeCheckBox", consent);
    QVERIFY(box);
    const QColor ink = ThemeBridge::create(nullptr, nullptr)->colors().primaryInk;
    const QImage before = m_view->grabWindow();
    // Tab goes round the screen's controls until it reaches the box.
    for (int presses = 0; presses < 12 && !box->hasActiveFocus(); ++presses)
        pressKey(Qt::Key_Tab);
    QVERIFY(box->hasActiveFocus());
    const QRect area = box->mapRectToScene(QRectF(0, 0, box->width(), box->height())).toAlignedRect().adjusted(-8, -8, 8, 8);
    QTRY_VERIFY2_WITH_TIMEOUT(pixelsTurnedTo(before, m_view->grabWindow(), area, ink) >= 60,
                              qPrintable(QStringLiteral("no ring in %1").arg(ink.name())), 2000);
}

void TestWalkVisual::marksAndSelectionsReadOnTheirGround_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("accent");
    for (int accent = 0; accent < 6; ++accent) {
        QTest::addRow("light %s", accentNames[accent]) << false << accent;
        QTest::addRow("dark %s", accentNames[accent]) << true << accent;
    }
}

void TestWalkVisual::marksAndSelectionsReadOnTheirGround()
{
    QFETCH(bool, dark);
    QFETCH(int, accent);
    UiFixture f;
    f.theme.setThemeMode(dark ? ThemeProvider::ThemeMode::Dark : ThemeProvider::ThemeMode::Light);
    f.theme.setAccentColor(accent);
    ViewProbe probe(f.theme);
    // Badges and the settings rows all sit on cards.
    const QRgb card = probe.theme.colors().cardColor.rgb();
    QStringList failures;
    const auto check = [&](const QString &what, QColor ink, QRgb ground, double needed) {
        const double ratio = ratioOn(ink, ground);
        if (ratio < needed)
            failures << QStringLiteral("%1: %2 on %3 is %4:1, needs %5:1")
                            .arg(what, ink.name(QColor::HexArgb), QColor(ground).name())
                            .arg(ratio, 0, 'f', 2)
                            .arg(needed);
    };

    // The letter and the lock of a service without a brand, on the accent's tint.
    for (const auto &[service, mark, needed] :
         {std::tuple{u"Work"_s, "logoTextMark", normalText}, std::tuple{QString(), "logoIconMark", largeOrGraphic}}) {
        QQuickItem *badge = probe.load(u"widgets/AccountLogoBadge.qml"_s, {{u"service"_s, service}});
        QVERIFY(badge);
        QQuickItem *drawn = ViewProbe::itemNamed(badge, QString::fromLatin1(mark));
        QVERIFY(drawn && drawn->isVisible());
        const QRgb tile = Contrast::composite(badge->property("color").value<QColor>().rgba(), card);
        check(QString::fromLatin1(mark), drawn->property("color").value<QColor>(), tile, needed);
    }

    // The selected segment of the theme row and of a choice row: its label on it, and
    // the segment itself against the card, so the choice shows.
    SettingsAppearance appearance(f.ctx);
    const QList<std::tuple<QString, QVariantMap, QString>> rows{
        {u"screens/settings/ThemeModeRow.qml"_s, {{u"appearance"_s, QVariant::fromValue(&appearance)}},
         dark ? u"themeDarkSegment"_s : u"themeLightSegment"_s},
        {u"screens/settings/ChoiceRow.qml"_s,
         {{u"title"_s, u"List"_s}, {u"choices"_s, QStringList{u"Cards"_s, u"Compact"_s}}, {u"currentIndex"_s, 1},
          {u"choicePrefix"_s, u"list"_s}},
         u"listChoice1"_s},
    };
    for (const auto &[file, properties, selected] : rows) {
        QQuickItem *row = probe.load(file, properties);
        QVERIFY(row);
        QQuickItem *segment = ViewProbe::itemNamed(row, selected);
        QVERIFY2(segment && segment->property("selected").toBool(), qPrintable(selected));
        const QRgb fill = Contrast::composite(segment->property("color").value<QColor>().rgba(), card);
        QQuickItem *label = firstText(segment);
        QVERIFY(label);
        check(selected + u" label"_s, label->property("color").value<QColor>(), fill, normalText);
        check(selected + u" against the card"_s, QColor(fill), card, largeOrGraphic);
    }
    if (!failures.isEmpty())
        QFAIL(qPrintable(failures.join(u'\n')));
}

QTEST_MAIN(TestWalkVisual)
#include "tst_walkvisual.moc"
