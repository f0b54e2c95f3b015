/*
 * Looks up the colours to fade through AppTheme's meta-object at run time, so a QColor member
 * takes part only when it is declared as a Q_PROPERTY.
 */
#include "providers/themeblend.h"

#include <QMetaProperty>

namespace {

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    // With a = 0.2, b = 0.6 and t = 0.25 this gives 0.3.
    const auto channel = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

} // namespace

AppTheme blendThemes(const AppTheme &from, const AppTheme &to, qreal progress)
{
    // Beyond 0..1 the mix would run past the colours of either theme.
    const qreal t = std::clamp(progress, qreal(0), qreal(1));
    // Flags, radii, widths and elevations stay as copied here, so they switch at once, even at
    // progress 0.
    AppTheme out = to;
    // Every colour the gadget declares, so a new role fades without a change here.
    const QMetaObject &meta = AppTheme::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (property.metaType() != QMetaType::fromType<QColor>())
            continue;
        const QColor a = property.readOnGadget(&from).value<QColor>();
        const QColor b = property.readOnGadget(&to).value<QColor>();
        property.writeOnGadget(&out, mix(a, b, t));
    }
    return out;
}
