#pragma once

#include "main/themebridge.h"

#include <QQmlComponent>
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

    [[nodiscard]] static QUrl moduleUrl(const QString &file)
    {
        return QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/") + file);
    }

    // Loads the module file `path` ("screens/devices/DeviceSessionsPage.qml") with
    // these initial properties and shows it; null when it does not load.
    QQuickItem *load(const QString &path, const QVariantMap &properties)
    {
        view.setInitialProperties(properties);
        view.setSource(moduleUrl(path));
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
    // The page in `file` drawn for `controller`, not yet shown; null on failure.
    QQuickItem *showPage(const QString &file, QObject *controller)
    {
        view.setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(controller)}});
        view.setSource(moduleUrl(file));
        return view.status() == QQuickView::Ready ? view.rootObject() : nullptr;
    }

    // The dialog in `file` opened as the dialog layer opens it, with `form` as its
    // args' form, over the window's content; null on failure.
    std::unique_ptr<QQuickItem> openFormDialog(const QString &file, QObject *form)
    {
        return openDialog(file, {{QStringLiteral("form"), QVariant::fromValue(form)}});
    }
    // The same with the args of a request.
    std::unique_ptr<QQuickItem> openDialog(const QString &file, const QVariantMap &args)
    {
        QQmlComponent component(view.engine(), moduleUrl(file));
        std::unique_ptr<QObject> made(component.createWithInitialProperties({{QStringLiteral("args"), args}}));
        if (!made)
            qWarning("%s", qPrintable(component.errorString()));
        auto *dialog = qobject_cast<QQuickItem *>(made.get());
        if (!dialog)
            return nullptr;
        made.release();
        dialog->setParentItem(view.rootObject() ? view.rootObject() : view.contentItem());
        return std::unique_ptr<QQuickItem>(dialog);
    }

    // The item of that objectName among `root`'s QObject children.
    [[nodiscard]] static QQuickItem *item(QObject *root, const char *name)
    {
        return root->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
};
