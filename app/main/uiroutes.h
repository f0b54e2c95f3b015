#pragma once

#include "platform/routes.h"

#include <QtQml/qqml.h>

// Ui's routes and dialog kinds for the views (Ui.Route.ShowQr), so the route table
// names values the compiler knows rather than file paths.
struct UiRoutesForeign
{
    Q_GADGET
    QML_FOREIGN(Ui)
    QML_NAMED_ELEMENT(Ui)
    QML_UNCREATABLE("Enums only")
};
