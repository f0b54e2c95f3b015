/*
 * Replaces the host, random bytes and folders of the platform with predictable ones, so that a
 * test gets the same values on each run.
 */
#pragma once

#include "platform/hostinfo.h"
#include "platform/randomsource.h"

#include <QHash>

// Host info with fixed values.
class FakeHostInfo final : public HostInfo
{
public:
    QString host = QStringLiteral("test-host");
    // Open to change by a test; lookups read the current content.
    QHash<QString, QString> env{{QStringLiteral("USER"), QStringLiteral("tester")},
                                {QStringLiteral("HOME"), QStringLiteral("/home/tester")}};

    [[nodiscard]] QString hostName() const override { return host; }
    [[nodiscard]] std::optional<QString> environment(const QString &name) const override
    {
        const auto it = env.constFind(name);
        // A missing name gives nullopt, while a name set to an empty string gives that string.
        if (it == env.constEnd())
            return std::nullopt;
        return *it;
    }
};

// A repeatable byte sequence instead of secure random bytes.
class SeededRandomSource final : public RandomSource
{
public:
    explicit SeededRandomSource(quint8 seed = 1) : m_next(seed) {}
    [[nodiscard]] QByteArray bytes(int count) override
    {
        // Each byte is the counter times 37 plus 11, cut to eight bits: seed 1 gives 48, 85, 122.
        QByteArray out(count, Qt::Uninitialized);
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<char>(m_next++ * 37 + 11);
        return out;
    }

private:
    // Carries over between calls and wraps after 255, so two calls for 2 bytes give what one call
    // for 4 would.
    quint8 m_next;
};

#include "platform/folders.h"

// Every folder below one test folder.
class TestFolders final : public Folders
{
public:
    explicit TestFolders(QString root) : m_root(std::move(root)) {}
    // Only the path is put together here; no folder is created.
    [[nodiscard]] QString applicationSupport() const override { return m_root + QStringLiteral("/support"); }
    [[nodiscard]] QString temporary() const override { return m_root + QStringLiteral("/tmp"); }
    [[nodiscard]] QString documents() const override { return m_root + QStringLiteral("/documents"); }
    [[nodiscard]] QString downloads() const override { return m_root + QStringLiteral("/downloads"); }

private:
    QString m_root;
};
