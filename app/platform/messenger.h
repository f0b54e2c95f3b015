#pragma once

#include <QString>

#include <functional>

// One floating message bar.
struct Message
{
    enum class Kind { Success, Warning, Error, Neutral, Plain, Primary };
    Kind kind = Kind::Neutral;
    QString text;
    int durationMs = 3000;
    bool replaceCurrent = true;   // false: queued after the bar already showing
    bool showIcon = true;
    // A button on the bar; pressing it hides the bar and runs `onAction`.
    QString actionText{};
    std::function<void()> onAction{};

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
};

// Shows floating message bars for controllers.
class Messenger
{
public:
    virtual ~Messenger() = default;
    virtual void show(Message message) = 0;
    virtual void hideCurrent() = 0;
};
