#pragma once

#include "main/themebridge.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <memory>

// A window over the app's QML module with the theme registered, for drawing one
// page or dialog of a screen; any script or binding error fails the running test.
struct ViewFixture
{
    ThemeBridge themeBridge;
    QQuickView view;

    explicit ViewFixture(ThemeProvider &theme)
        : themeBridge(theme)
    {
        ThemeBridge::registerForQml(&themeBridge);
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

    // The page in `file` (relative to the module) drawn for `controller`; null on failure.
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
        QQmlComponent component(view.engine(), moduleUrl(file));
        std::unique_ptr<QObject> made(component.createWithInitialProperties(
            {{QStringLiteral("args"), QVariantMap{{QStringLiteral("form"), QVariant::fromValue(form)}}}}));
        if (!made)
            qWarning("%s", qPrintable(component.errorString()));
        auto *dialog = qobject_cast<QQuickItem *>(made.get());
        if (!dialog)
            return nullptr;
        made.release();
        dialog->setParentItem(view.rootObject() ? view.rootObject() : view.contentItem());
        return std::unique_ptr<QQuickItem>(dialog);
    }

    // The item of that objectName under `root`.
    [[nodiscard]] static QQuickItem *item(QObject *root, const char *name)
    {
        return root->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
};
