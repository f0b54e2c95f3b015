#pragma once

#include "platform/clipboard.h"

#include <QObject>
#include <QString>
#include <functional>

class TimerSource;

// The clipboard the app copies codes and secrets to: each copy is marked as secret
// for clipboard managers (by the system clipboard) and taken off again after the
// chosen time, when the app locks and when it closes, but only while the clipboard
// still holds that copy: something the user copied since is never touched.
class ForgetfulClipboard final : public QObject, public Clipboard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ForgetfulClipboard)

public:
    // `clearAfterSeconds` is asked at each copy; 0 keeps the copy until it is
    // replaced, the app locks or it closes.
    ForgetfulClipboard(Clipboard &system, TimerSource &timers, std::function<int()> clearAfterSeconds,
                       QObject *parent = nullptr);
    ~ForgetfulClipboard() override;

    void setText(const QString &text) override;
    [[nodiscard]] QString text() const override { return m_system.text(); }
    [[nodiscard]] QImage image() const override;
    void clear() override { m_system.clear(); }

    // Takes the last copy off the clipboard now if it is still there.
    void forget();

private:
    Clipboard &m_system;
    TimerSource &m_timers;
    std::function<int()> m_clearAfterSeconds;
    QString m_copied;
    quint64 m_generation = 0;   // moves on with every copy and every forget
};
