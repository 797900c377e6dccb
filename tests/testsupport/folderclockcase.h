#pragma once

#include "fakeclock.h"

#include <QTemporaryDir>

#include <memory>

// A test case's own folder and fake clock, fresh for every test. A test class
// derives from QObject and from this (or from a case built on it) and makes
// and drops them from its init() and cleanup(); what runs on the clock goes
// before it.
class FolderClockCase
{
protected:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeClock> m_clock;

    void makeFolderAndClock()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<FakeClock>();
    }

    void dropFolderAndClock()
    {
        m_clock.reset();
        m_dir.reset();
    }
};
