#pragma once

#include <QtGlobal>

class QQuickView;
#include <QStringList>

#if defined(CORVANTIX_APP_LIBRARY)
#define CORVANTIX_APP_EXPORT Q_DECL_EXPORT
#else
#define CORVANTIX_APP_EXPORT Q_DECL_IMPORT
#endif

// The entry of the app library, resolved by the runner by name. Opens the stores,
// loads the theme and shows the root view in `view`; everything it creates is owned
// by the view. False when the stores or the views cannot be loaded.
extern "C" CORVANTIX_APP_EXPORT bool corvantix_app_main(QQuickView *view, const QStringList *arguments);

using CorvantixAppMain = bool (*)(QQuickView *, const QStringList *);
