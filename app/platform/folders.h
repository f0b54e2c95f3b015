#pragma once

#include <QString>
#include <QStringList>

// The program's folders on this computer.
class Folders
{
public:
    virtual ~Folders() = default;
    // Where the record store's boxes and the preferences live.
    [[nodiscard]] virtual QString applicationSupport() const = 0;
    [[nodiscard]] virtual QString temporary() const = 0;
    [[nodiscard]] virtual QString documents() const = 0;
    [[nodiscard]] virtual QString downloads() const = 0;
};

// Standard per-user folders, with the application-support folder overridable by
// "--data-dir DIR" or the environment variable CORVANTIX_DATA_DIR (the argument wins).
class SystemFolders final : public Folders
{
public:
    explicit SystemFolders(QString dataDirOverride = {});

    // The data folder named by the arguments or the environment, or empty.
    [[nodiscard]] static QString dataDirOverride(const QStringList &arguments);

    [[nodiscard]] QString applicationSupport() const override;
    [[nodiscard]] QString temporary() const override;
    [[nodiscard]] QString documents() const override;
    [[nodiscard]] QString downloads() const override;

private:
    QString m_dataDir;
};
