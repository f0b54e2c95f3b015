#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

// What one look at the screen gave: a picture per screen, or why there is none
// (a sentence for the user).
struct ScreenShots
{
    QList<QImage> images;
    QString refusal;
};

// Takes pictures of what the screens show now, so the QR codes on them can be read.
// The desktop build asks the windowing system; tests hand over prepared images.
class ScreenCapture
{
public:
    virtual ~ScreenCapture() = default;
    virtual QCoro::Task<ScreenShots> grabScreens() = 0;
};
