#pragma once

#include "discoverytypes.h"
#include "json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class DiscoveryContext;
class EndpointStore;
class Latch;

// Seeds and their candidates: the seed-list test and its normal form, the
// persisted seed pool, the endpoint probe, the ordered concurrent
// verification, and the compiled-in fallbacks with their background
// pre-verification. It logs through the context it is given and keeps the
// pool in the endpoint store's preferences.
class SeedPool
{
public:
    // The normal form of a seed list.
    static constexpr int kSeedPoolMaxLines = 64;
    static constexpr int kSeedPoolMaxChars = 4096;

    SeedPool(DiscoveryContext &context, EndpointStore &store);
    ~SeedPool();

    static bool looksLikeSeedPool(const QString &text);
    static std::optional<QString> normalizeSeedPool(const QString &text);
    // The endpoints of the seeds that decode; the others are logged and left out.
    QList<SeedEndpoint> decodeSeeds(const QStringList &seeds);
    static QStringList fallbackSeeds();
    QList<SeedEndpoint> fallbackSeedEndpoints();

    QCoro::Task<bool> probeEndpoint(QString endpoint);
    // The shape of a key answer: 200, an object, code 0, a message, data
    // with an id and a key. `body` is null when the body was not JSON.
    static bool isValidKeyResponse(int status, const Json *body);
    // The first candidate in list order whose endpoint verified.
    QCoro::Task<std::optional<SeedEndpoint>> verifyCandidates(QList<SeedEndpoint> candidates);

    // The fallbacks' pre-verification: started once per run, in the
    // background; its outcomes by seed.
    QCoro::Task<> preVerifyFallbacks();
    void startPreVerification();
    bool isPreVerificationStarted() const { return m_preVerification != nullptr; }
    // Waits for a running pre-verification to end; at once when none runs.
    QCoro::Task<> awaitPreVerification();
    std::optional<SeedEndpoint> preVerifiedFallback() const;
    const QHash<QString, bool> &preVerified() const { return m_preVerified; }
    // Forgets the outcomes and the running pre-verification (a new run).
    void resetPreVerification();

    // The persisted pool, tried when no seed list came in this process
    // (`seedListBody` is this process's last one).
    QCoro::Task<std::optional<SeedEndpoint>> verifyPersistedPool(std::optional<QString> seedListBody);
    QCoro::Task<bool> persistSeedPool(std::optional<QString> body, bool trusted, bool stampRefresh = false);

private:
    DiscoveryContext &m_context;
    EndpointStore &m_store;
    QHash<QString, bool> m_preVerified;
    std::shared_ptr<Latch> m_preVerification; // open once the running pre-verification ended
};
