#pragma once

#include "platform/routes.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

// Pages above the home screen: push one with its controller and await the result
// it closes with (an invalid QVariant when it was left without one).
class Navigator
{
public:
    virtual ~Navigator() = default;
    // The navigator takes `controller` and deletes it when the page closes. A route
    // the views cannot open closes at once without a result.
    virtual QCoro::Task<QVariant> push(Ui::Route route, QObject *controller) = 0;
    // Closes the top page with `result`.
    virtual void pop(QVariant result = {}) = 0;
    // Closes every page above the home screen (their awaits get no result).
    virtual void popToRoot() = 0;
    [[nodiscard]] virtual int depth() const = 0;
};
