/*
 * Swaps Qt's process-wide message handler for one that appends to a list shared by all instances,
 * then restores the previous handler on destruction.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records every message logged while it lives.
class LogCapture final
{
public:
    LogCapture()
    {
        // The static list outlives each instance, so an earlier capture's lines would otherwise
        // still count.
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    Q_DISABLE_COPY_MOVE(LogCapture)

    [[nodiscard]] const QStringList &lines() const { return s_lines; }
    [[nodiscard]] bool mentions(const QString &text) const { return count(text) > 0; }
    // The lines that contain `text`.
    [[nodiscard]] qsizetype count(const QString &text) const
    {
        qsizetype n = 0;
        // A line holding `text` twice adds one.
        for (const QString &line : s_lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }

private:
    // Static because Qt takes a plain function pointer; nothing is forwarded to the previous
    // handler.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines.append(message); }

    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};
