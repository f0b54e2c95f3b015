#pragma once

#include "main/appcore.h"
#include "platform/clock.h"
#include "support/fakeplatform.h"

#include <QTemporaryDir>
#include <memory>

// A real AppCore over a fresh temporary folder, with a fixed clock and host.
struct CoreFixture
{
    QTemporaryDir dir;
    FixedClock clock{1'718'000'000'000};
    TestFolders folders{dir.path()};
    FakeHostInfo host;
    SeededRandomSource random;
    std::unique_ptr<AppCore> core;

    CoreFixture() { open(); }
    void open() { core = std::make_unique<AppCore>(Platform{clock, folders, host, random}); }
    void close() { core.reset(); }
    [[nodiscard]] QString supportDir() const { return folders.applicationSupport(); }
};
