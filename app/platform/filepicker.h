#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// What to pick: the dialog's title, its name filters ("Images (*.png *.jpg)") and
// the confirm button's label (the platform's own when empty). With `save` the
// dialog asks where to write a new file, offering `suggestedName` in the user's
// home folder.
struct FilePickRequest
{
    QString title;
    QStringList nameFilters;
    QString acceptLabel;
    bool save = false;
    QString suggestedName;
    // Choose a folder rather than a file (the filters and `save` do not apply).
    bool folder = false;
};

// Lets the user choose one local file, to read or to write. The desktop build opens Qt's file dialog,
// which goes through the desktop portal where there is one; tests script answers.
class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // The chosen file's (or folder's) local path; absent when the user chose nothing.
    // A save pick may name a file that does not exist yet.
    virtual QCoro::Task<std::optional<QString>> pickFile(FilePickRequest request) = 0;
};
