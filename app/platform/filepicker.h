#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// What to pick: the dialog's title, its name filters ("Images (*.png *.jpg)") and
// the confirm button's label (the platform's own when empty).
struct FilePickRequest
{
    QString title;
    QStringList nameFilters;
    QString acceptLabel;
};

// Lets the user choose one local file. The desktop build opens Qt's file dialog,
// which goes through the desktop portal where there is one; tests script answers.
class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // The chosen file's local path; absent when the user chose nothing.
    virtual QCoro::Task<std::optional<QString>> pickFile(FilePickRequest request) = 0;
};
