#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Writes an export to the place the user chose: mode 0600 from the first byte,
// whole or not at all (an interrupted write leaves any earlier file as it was and
// no partial file behind). The folder must exist already; it is never created.
class ExportFile final
{
public:
    // Absent on success, otherwise the user's text saying why nothing was written.
    [[nodiscard]] static std::optional<QString> write(const QString &path, const QByteArray &bytes);
};
