#pragma once

#include "apiclient.h"
#include "networkmanager.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"

#include <QVariantMap>

// A test case of the request pipeline against the local backend: the backend
// and the memory preferences for the whole test class, and a fresh API client
// for every test, on a network manager that starts over and points at the
// backend's name. A test class derives from QObject and from this, and calls
// the four steps from its own slots.
class ApiClientCase
{
protected:
    PeerCase m_peers;
    BackendPeer *peer = nullptr;
    MemoryPreferences prefs;
    ApiClient *client = nullptr;

    // False, with the reason in m_peers.errorString(), when the backend did
    // not start.
    bool startPeer(const QVariantMap &extraSettings = {})
    {
        if (!m_peers.start(extraSettings))
            return false;
        peer = m_peers.peer();
        Preferences::setInstance(&prefs);
        return true;
    }

    void endPeer() { Preferences::setInstance(nullptr); }

    void makeClient()
    {
        NetworkManager::instance().resetForTests();
        NetworkManager::instance().setEndpoint(QStringLiteral("https://api.lumvaren.test/v1"));
        PooledHttpClient::resetShared();
        client = new ApiClient(NetworkManager::instance());
    }

    void dropClient()
    {
        delete client;
        client = nullptr;
    }
};
