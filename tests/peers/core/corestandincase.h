#pragma once

#include "corestandin.h"
#include "folderclockcase.h"
#include "settle.h"

#include <memory>

// A test case with the core stand-in in this process, not yet listening, and
// the socket path under the case's folder where it listens once told to.
class CoreStandInCase : public FolderClockCase
{
protected:
    std::unique_ptr<CoreStandIn> m_core;

    QString socketPath() const { return m_dir->filePath(QStringLiteral("run/core.sock")); }

    void setUpStandIn()
    {
        makeFolderAndClock();
        m_core = std::make_unique<CoreStandIn>();
    }

    // The stand-in goes and its sockets settle before the clock goes.
    void tearDownStandIn()
    {
        m_core.reset();
        settle();
        dropFolderAndClock();
    }
};
