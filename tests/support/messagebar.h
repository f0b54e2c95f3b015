#pragma once

#include "main/qmlmessenger.h"
#include "support/viewprobe.h"

#include <QMetaProperty>
#include <QQuickItem>

// How the window draws `message`: the real MessageLayer over a real QmlMessenger.
// Empty when the bar ends in the theme colour `fillRole` ("dangerFill", "primary")
// and, for `plain`, spans the window's bottom edge with square corners (else it
// floats clear of the edges); otherwise what differs.
inline QString drawnBarProblem(ThemeProvider &provider, const Message &message, const char *fillRole, bool plain)
{
    QmlMessenger messenger;
    ViewProbe probe(provider);
    QQuickItem *layer = probe.load(QStringLiteral("main/MessageLayer.qml"),
                                   {{QStringLiteral("messenger"), QVariant::fromValue(&messenger)}});
    if (!layer)
        return QStringLiteral("MessageLayer did not load");
    QQuickItem *bar = ViewProbe::itemNamed(layer, QStringLiteral("messageBar"));
    const QMetaProperty role = AppTheme::staticMetaObject.property(AppTheme::staticMetaObject.indexOfProperty(fillRole));
    const QColor wanted = role.readOnGadget(&probe.theme.colors()).value<QColor>();
    const qreal gap = plain ? 0 : 24;
    messenger.show(message);
    // The bar slides in and blends to its colour: wait for the end of both.
    const auto settled = [&] {
        return bar->property("color").value<QColor>() == wanted
               && qFuzzyCompare(bar->y() + bar->height() + gap, layer->height());
    };
    if (!QTest::qWaitFor(settled, 3000))
        return QStringLiteral("\"%1\" drawn %2 ending at y %3, wanted %4 ending at %5")
            .arg(message.text, bar->property("color").value<QColor>().name())
            .arg(bar->y() + bar->height())
            .arg(wanted.name())
            .arg(layer->height() - gap);
    const bool spans = bar->width() == layer->width() && bar->property("radius").toReal() == 0;
    if (spans != plain)
        return QStringLiteral("\"%1\" is %2 wide of %3").arg(message.text).arg(bar->width()).arg(layer->width());
    return {};
}

// Empty when `message` is the plain bar of the settings pages: `succeeded` green,
// else red, four seconds, drawn along the window's bottom edge.
inline QString plainBarProblem(ThemeProvider &provider, const Message &message, bool succeeded)
{
    const Message::Kind kind = succeeded ? Message::Kind::Success : Message::Kind::Error;
    if (message.floating || message.kind != kind || message.durationMs != 4000)
        return QStringLiteral("\"%1\": floating %2, kind %3, %4 ms")
            .arg(message.text)
            .arg(message.floating)
            .arg(QmlMessenger::kindName(message.kind))
            .arg(message.durationMs);
    return drawnBarProblem(provider, message, succeeded ? "successFill" : "dangerFill", true);
}
