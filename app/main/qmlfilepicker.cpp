#include "main/qmlfilepicker.h"

QCoro::Task<std::optional<QString>> QmlFilePicker::pickFile(FilePickRequest request)
{
    Q_UNUSED(request);
    co_return std::nullopt;
}
