#pragma once

#include "main/themebridge.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <memory>

// One view of the app's QML module in an offscreen window, for tests that check a
// page or dialog draws from its controller and forwards its actions. Any script or
// binding warning fails the test.
struct ViewProbe
{
    ThemeBridge theme;
    QQuickView view;

    explicit ViewProbe(ThemeProvider &provider)
        : theme(provider)
    {
        ThemeBridge::registerForQml(&theme);
        QTest::failOnWarning(QRegularExpression(
            QStringLiteral("Error|Unable to assign|non-existent|not defined|Cannot |[Ll]oop detected|TypeError")));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(800, 900);
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // Loads the module file `path` ("screens/devices/DeviceSessionsPage.qml") with
    // these initial properties and shows it; null when it does not load.
    QQuickItem *load(const QString &path, const QVariantMap &properties)
    {
        view.setInitialProperties(properties);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/") + path));
        if (view.status() != QQuickView::Ready)
            return nullptr;
        // Views lay out (list delegates included) only in a shown window.
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return nullptr;
        return view.rootObject();
    }

    // Items with that objectName under `root`, by the visual tree (delegates are not
    // QObject children of the view).
    [[nodiscard]] static QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
    {
        QList<QQuickItem *> found;
        QList<QQuickItem *> pending{root};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->objectName() == name)
                found.append(item);
            pending.append(item->childItems());
        }
        return found;
    }

    [[nodiscard]] static QQuickItem *itemNamed(QQuickItem *root, const QString &name)
    {
        const QList<QQuickItem *> found = itemsNamed(root, name);
        return found.isEmpty() ? nullptr : found.first();
    }
};
