#pragma once

#include "platform/uicontext.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The settings' appearance rows: the theme mode selector, the accent colour with its
// picker sheet and whether badges load service icons. All write straight into the
// theme provider.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsAppearance : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsAppearance)
    // 0 system, 1 light, 2 dark.
    Q_PROPERTY(int themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(QString themeSubtitle READ themeSubtitle NOTIFY changed)
    // The row's icon: "brightness-auto", "sun" or "moon".
    Q_PROPERTY(QString themeIcon READ themeIcon NOTIFY changed)
    Q_PROPERTY(int accentIndex READ accentIndex NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(bool loadServiceIcons READ loadServiceIcons NOTIFY changed)
    Q_PROPERTY(bool compactList READ compactList NOTIFY changed)

public:
    explicit SettingsAppearance(const UiContext &ctx, QObject *parent = nullptr);

    [[nodiscard]] int themeMode() const;
    [[nodiscard]] QString themeSubtitle() const;
    [[nodiscard]] QString themeIcon() const;
    [[nodiscard]] int accentIndex() const;
    [[nodiscard]] QColor accentColor() const;
    [[nodiscard]] bool loadServiceIcons() const;
    [[nodiscard]] bool compactList() const;

    // Intents of the view. `mode`: 0 system, 1 light, 2 dark; others are ignored.
    Q_INVOKABLE void setThemeMode(int mode);
    Q_INVOKABLE void showColorPicker();
    Q_INVOKABLE void setLoadServiceIcons(bool load);
    Q_INVOKABLE void setCompactList(bool compact);

    // The accent sheet; a tapped colour is stored, also the one already chosen.
    QCoro::Task<> showColorPickerFlow();

Q_SIGNALS:
    void changed();

private:
    UiContext m_ctx;
};
