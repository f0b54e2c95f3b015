#pragma once

#include <QString>

#include <functional>

// One message bar: floating above the content, or the plain bar along the window's
// bottom edge.
struct Message
{
    // Primary: the accent colour, for a note that is neither good nor bad news.
    enum class Kind { Success, Warning, Error, Neutral, Primary };
    Kind kind = Kind::Neutral;
    QString text;
    int durationMs = 3000;
    bool replaceCurrent = true;   // false: queued after the bar already showing
    bool showIcon = true;
    bool floating = true;
    // A button on the bar; pressing it hides the bar and runs `onAction`.
    QString actionText{};
    std::function<void()> onAction{};
    // What the bar is about, so its sender can take it back with withdraw() once it
    // no longer holds (a form fixed, a page left). Empty: it stays its time.
    QString topic{};

    static Message success(QString text) { return {Kind::Success, std::move(text)}; }
    static Message warning(QString text) { return {Kind::Warning, std::move(text)}; }
    static Message error(QString text) { return {Kind::Error, std::move(text)}; }
    static Message neutral(QString text) { return {Kind::Neutral, std::move(text)}; }
    // Four seconds: the messages of the settings and account pages.
    static Message lasting(Kind kind, QString text)
    {
        Message message{kind, std::move(text)};
        message.durationMs = 4000;
        return message;
    }
    // The plain bar of the settings pages: green or red, four seconds.
    static Message plainSuccess(QString text) { return plain(Kind::Success, std::move(text)); }
    static Message plainError(QString text) { return plain(Kind::Error, std::move(text)); }

private:
    static Message plain(Kind kind, QString text)
    {
        Message message = lasting(kind, std::move(text));
        message.floating = false;
        return message;
    }
};

// Shows floating message bars for controllers.
class Messenger
{
public:
    virtual ~Messenger() = default;
    virtual void show(Message message) = 0;
    virtual void hideCurrent() = 0;
    // Hides the bar about `topic` if it is showing, and drops those waiting; the
    // other bars are left as they are.
    virtual void withdraw(const QString &topic) = 0;
};
