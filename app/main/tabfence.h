#pragma once

#include <QObject>

class QQuickItem;
class QQuickWindow;

// Keeps Tab and Shift+Tab inside the dialog that has the keyboard. Qt Quick's own
// Tab order runs through the whole window, so from a dialog's last button it went
// on to the page under the scrim. An item whose "tabFence" property is true (every
// dialog frame) is a fence: leaving it by Tab wraps to its first control, by
// Shift+Tab to its last.
class TabFence final : public QObject
{
    Q_OBJECT

public:
    // Watches `window`'s key presses; a child of the window.
    explicit TabFence(QQuickWindow *window);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The control after (or before) `from` in Tab order, kept inside the fence that
    // holds `from`; null when `from` is in no fence (Qt's own order applies).
    [[nodiscard]] static QQuickItem *nextInside(QQuickItem *from, bool forward);

private:
    QQuickWindow *m_window;
};
