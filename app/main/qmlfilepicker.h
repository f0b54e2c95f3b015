#pragma once

#include "platform/filepicker.h"

#include <QObject>

// The file picker of the desktop build; the views open the dialog.
class QmlFilePicker final : public QObject, public FilePicker
{
    Q_OBJECT

public:
    using QObject::QObject;
    QCoro::Task<std::optional<QString>> pickFile(FilePickRequest request) override;
};
