#pragma once

#include "backenddata.h"
#include "backendpeer.h"
#include "fakeclock.h"
#include "taskrunner.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// What a test case against the local backend in this process stands on: the
// backend listening under the test certificate, and the process-wide
// settings that reach it (see PeerSettings). A test class holds one, ahead
// of the clients that talk to the backend, so that they go first.
class PeerCase
{
public:
    PeerCase();
    ~PeerCase();
    PeerCase(const PeerCase &) = delete;
    PeerCase &operator=(const PeerCase &) = delete;

    // Starts a fresh backend (the one before stops) and installs the
    // settings that reach it, with `extraSettings` on top. False, with the
    // reason in errorString(), when the backend did not start.
    bool start(const QVariantMap &extraSettings = {});
    // Stops the backend and lets its sockets and timers go, then the fake
    // clock that drove them. Clients of the backend must be gone by then.
    void stop();

    BackendPeer *peer() const { return m_peer.get(); }
    // Fresh accounts for the next test: the backend's data starts over
    // (the data before goes), and its faults and record are cleared. The
    // data belongs to the backend.
    BackendData *freshData();
    // A fake clock for protocol time, made on first use, so that a case
    // that never asks for one runs on the real clock.
    FakeClock &clock();
    // How a case drives the fake clock against this backend: `realQuiet` of
    // real quiet before each move, and no move at all while a request is on
    // its way, unless the backend holds that answer back on purpose (a
    // fault's delay, drip or hang, which the clock must reach). A loaded
    // machine then cannot carry the clock past a time limit before an
    // answer that is coming. Answers held when it is made are not counted:
    // make it for each drive.
    DriveOptions driveOptions(std::chrono::milliseconds realQuiet = std::chrono::milliseconds(100)) const;
    // `options` holding the clock in the same way, with every answer `peer`
    // holds counted when the hold is asked (so the drive may be made after
    // its work started).
    static DriveOptions holdingFor(const BackendPeer *peer, DriveOptions options);
    QString errorString() const;

private:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<BackendPeer> m_peer;
    BackendData *m_data = nullptr;
};
