/*
 * Turns lists of seeds into backend endpoints, probes those over HTTP and keeps a bounded pool of
 * seeds in the preferences for later runs. Text is split and filtered first, seeds are then
 * decoded to endpoints, and the probes run side by side while a shared state object and a latch
 * collect their answers. The pre-verification of the fallbacks can be started early, awaited, and
 * then asked for the first fallback that answered. Its outcomes and its latch live on the pool and
 * are dropped together on a reset.
 */
#include "seedpool.h"

#include "appsettings.h"
#include "async.h"
#include "clienterror.h"
#include "clock.h"
#include "discoverycontext.h"
#include "discoveryhttp.h"
#include "endpointstore.h"
#include "preferences.h"
#include "storagekeys.h"

#include <QUrl>

namespace seedpool_detail {

// The trimmed, non-empty lines of a seed list; a line feed ends a line, with
// an optional carriage return before it.
QStringList seedListLines(const QString &text)
{
    QStringList out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

// The answers of a concurrent verification, handed out once.
struct Verification
{
    // Shares its indexes with the answers, where an empty optional means that the probe is still
    // running.
    QList<SeedEndpoint> candidates;
    QList<std::optional<bool>> answers;
    std::optional<SeedEndpoint> winner;
    Latch done;

    // Runs after each answer and walks from the front, so a fast later candidate cannot overtake
    // an earlier one. With failed, pending, verified it returns at index 1; if that one then
    // fails, index 2 wins. Once the latch is open the winner is fixed.
    void settle()
    {
        if (done.isOpen())
            return;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            if (!answers[i])
                return; // an earlier candidate has not answered yet
            if (*answers[i]) {
                winner = candidates[i];
                done.open();
                return;
            }
        }
        done.open(); // every candidate failed
    }
};

// The outcomes of the fallbacks' pre-verification, in priority order.
struct FallbackOutcomes
{
    QList<bool> verified;
    // Probes still running; the one that brings this to zero opens the latch.
    int left = 0;
    Latch done;
};

} // namespace seedpool_detail

using namespace seedpool_detail;

// Both references are only held, so the context and the store have to outlive the pool.
SeedPool::SeedPool(DiscoveryContext &context, EndpointStore &store)
    : m_context(context)
    , m_store(store)
{
}

SeedPool::~SeedPool() = default;

bool SeedPool::looksLikeSeedPool(const QString &text)
{
    // One valid line is enough, whatever else the text contains; a text without lines gives false.
    const QStringList lines = seedListLines(text);
    return std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) { return EndpointStore::isValidSeed(line); });
}

std::optional<QString> SeedPool::normalizeSeedPool(const QString &text)
{
    QStringList valid;
    const QStringList lines = seedListLines(text);
    for (const QString &line : lines) {
        if (EndpointStore::isValidSeed(line))
            valid << line;
    }
    if (valid.isEmpty())
        return std::nullopt;
    // The tail of the list is kept; the walk stops at the first line that
    // does not fit.
    QStringList taken;
    // Counts each line plus one for its line feed. Lines of 64 characters cost 65 each, so 63 of
    // them make 4095 and one more would reach 4160, over the limit of 4096.
    int total = 0;
    for (qsizetype i = valid.size() - 1; i >= 0; --i) {
        if (taken.size() >= kSeedPoolMaxLines)
            break;
        total += static_cast<int>(valid[i].size()) + 1;
        if (total > kSeedPoolMaxChars)
            break;
        // Prepending during the backward walk keeps the lines in their original order.
        taken.prepend(valid[i]);
    }
    // Reached when the last valid line alone is over the character limit.
    if (taken.isEmpty())
        return std::nullopt;
    return taken.join(QLatin1Char('\n'));
}

QList<SeedEndpoint> SeedPool::decodeSeeds(const QStringList &seeds)
{
    QList<SeedEndpoint> out;
    for (const QString &seed : seeds) {
        const std::optional<QString> endpoint = EndpointStore::endpointForSeed(seed);
        if (!endpoint) {
            m_context.log(QStringLiteral("[Step 6/7] Skipping undecodable seed"));
            continue;
        }
        out << SeedEndpoint{seed, *endpoint};
    }
    return out;
}

QStringList SeedPool::fallbackSeeds()
{
    QStringList seeds;
    const QStringList listed = AppSettings::instance().list(AppSettings::FallbackSeeds);
    for (const QString &seed : listed) {
        // The trimmed form matters beyond tidiness: it is the key under which pre-verification
        // outcomes are stored and looked up.
        if (!seed.trimmed().isEmpty())
            seeds << seed.trimmed();
    }
    return seeds;
}

QList<SeedEndpoint> SeedPool::fallbackSeedEndpoints()
{
    QList<SeedEndpoint> out;
    const QStringList seeds = fallbackSeeds();
    for (const QString &seed : seeds) {
        // Seeds that do not decode drop out without a log line, unlike in decodeSeeds(); the list
        // order is kept, as it is the priority.
        if (const auto endpoint = EndpointStore::endpointForSeed(seed))
            out << SeedEndpoint{seed, *endpoint};
    }
    return out;
}

QCoro::Task<bool> SeedPool::probeEndpoint(QString endpoint)
{
    // Strict parsing rejects malformed text instead of repairing it, and a URL without a host is
    // refused before a request is made.
    QUrl url(endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        co_return false;
    QString path = url.path();
    // One trailing slash is dropped so that the join does not double it: /v1 and /v1/ both become
    // /v1/ed25519.pub.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/ed25519.pub"));
    const DiscoveryHttp::Answer answer = co_await DiscoveryHttp::get(url);
    if (answer.status != 200)
        co_return false;
    const std::optional<Json> body = JsonText::parse(answer.body);
    // A 200 alone does not verify an endpoint; the body must also parse as JSON and have the shape
    // of a key answer.
    co_return body && isValidKeyResponse(200, &*body);
}

bool SeedPool::isValidKeyResponse(int status, const Json *body)
{
    if (status != 200 || !body || !body->is_object())
        return false;
    const Json *code = JsonRead::find(*body, "code");
    // The code must be a JSON number equal to zero; the text "0" is refused.
    if (!code || !code->is_number() || *code != 0)
        return false;
    if (!JsonRead::member(*body, "message"))
        return false;
    const Json *data = JsonRead::find(*body, "data");
    if (!data || !data->is_object())
        return false;
    return JsonRead::member(*data, "id") && JsonRead::member(*data, "key");
}

QCoro::Task<std::optional<SeedEndpoint>> SeedPool::verifyCandidates(QList<SeedEndpoint> candidates)
{
    // With no candidates no probe would run, and nothing would ever open the latch awaited below.
    if (candidates.isEmpty())
        co_return std::nullopt;
    auto state = std::make_shared<Verification>();
    state->candidates = candidates;
    // Sized before the first probe starts, because a probe can end at once on a bad URL. The empty
    // slots of the others then keep settle() from concluding that every candidate failed.
    state->answers.resize(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // Each probe runs on its own; its answer is logged even after the
        // result was given.
        [](SeedPool *self, std::shared_ptr<Verification> s, qsizetype index) -> QCoro::Task<> {
            // Pool, state and index arrive as parameters, not captures: the lambda object is gone
            // when the loop's statement ends, while parameters live on in the coroutine's frame.
            const SeedEndpoint candidate = s->candidates[index];
            const bool verified = co_await self->probeEndpoint(candidate.endpoint);
            self->m_context.log(QStringLiteral("[Step 7/7] ") + candidate.seed + QStringLiteral(" -> ")
                                + (verified ? QStringLiteral("verified") : QStringLiteral("failed")));
            s->answers[index] = verified;
            s->settle();
        }(this, state, i);
    }
    co_await state->done.wait();
    std::optional<SeedEndpoint> winner = state->winner;
    co_return winner;
}

void SeedPool::startPreVerification()
{
    auto done = std::make_shared<Latch>();
    // Stored before the work starts, so it counts as started even if it ends at once. The
    // coroutine keeps its own pointer to the latch, so after a reset it still releases its own
    // waiters and not those of a newer run.
    m_preVerification = done;
    [](SeedPool *self, std::shared_ptr<Latch> latch) -> QCoro::Task<> {
        co_await self->preVerifyFallbacks();
        latch->open();
    }(this, done);
}

QCoro::Task<> SeedPool::awaitPreVerification()
{
    // The local copy keeps the latch alive during the wait, even if a reset drops the member
    // meanwhile.
    if (const std::shared_ptr<Latch> running = m_preVerification)
        co_await running->wait();
}

void SeedPool::resetPreVerification()
{
    m_preVerified.clear();
    m_preVerification.reset();
}

QCoro::Task<> SeedPool::preVerifyFallbacks()
{
    try {
        const QList<SeedEndpoint> fallbacks = fallbackSeedEndpoints();
        if (fallbacks.isEmpty()) {
            m_context.log(QStringLiteral("[Fallback] Could not decode any fallback endpoint"));
            co_return;
        }
        m_context.log(QStringLiteral("[Fallback] Pre-verifying %1 fallback endpoint(s) in background...").arg(fallbacks.size()));
        auto outcomes = std::make_shared<FallbackOutcomes>();
        outcomes->verified.resize(fallbacks.size());
        // The full count is set before any probe starts, so one that ends at once cannot open the
        // latch early.
        outcomes->left = static_cast<int>(fallbacks.size());
        for (qsizetype i = 0; i < fallbacks.size(); ++i) {
            [](SeedPool *self, std::shared_ptr<FallbackOutcomes> o, QString endpoint, qsizetype index) -> QCoro::Task<> {
                o->verified[index] = co_await self->probeEndpoint(endpoint);
                if (--o->left == 0)
                    o->done.open();
            }(this, outcomes, fallbacks[i].endpoint, i);
        }
        co_await outcomes->done.wait();
        // Outcomes are published only after the slowest probe has ended; until then
        // preVerifiedFallback() finds none of this round's results.
        for (qsizetype i = 0; i < fallbacks.size(); ++i) {
            m_preVerified.insert(fallbacks[i].seed, outcomes->verified[i]);
            m_context.log(QStringLiteral("[Fallback] ") + fallbacks[i].seed + QStringLiteral(" pre-verification ")
                          + (outcomes->verified[i] ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED")));
        }
    } catch (const std::exception &e) {
        // Ending normally after an error lets startPreVerification() go on to open its latch, so
        // waiters are not left hanging.
        m_context.log(QStringLiteral("[Fallback] Pre-verification error: ") + ClientError::describe(e));
    }
}

std::optional<SeedEndpoint> SeedPool::preVerifiedFallback() const
{
    const QStringList seeds = fallbackSeeds();
    for (const QString &seed : seeds) {
        // A seed without an outcome counts as failed. The walk follows the configured order, so
        // the first verified fallback wins, not the fastest.
        if (!m_preVerified.value(seed, false))
            continue;
        if (const auto endpoint = EndpointStore::endpointForSeed(seed))
            return SeedEndpoint{seed, *endpoint};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<SeedEndpoint>> SeedPool::verifyPersistedPool(std::optional<QString> seedListBody)
{
    if (seedListBody && !seedListBody->isEmpty())
        co_return std::nullopt;
    const std::optional<QString> stored = m_store.prefs().getString(StorageKeys::seedPoolCache());
    if (!stored)
        co_return std::nullopt;
    // The stored text is filtered and bounded again, so the limits hold whatever the preferences
    // contain.
    const std::optional<QString> normal = normalizeSeedPool(*stored);
    if (!normal)
        co_return std::nullopt;
    const QStringList fallbacks = fallbackSeeds();
    QStringList seeds;
    const QStringList lines = seedListLines(*normal);
    for (const QString &line : lines) {
        // Fallbacks are left out, since they have their own verification. A stored A, B, C with B
        // a fallback becomes C, A.
        if (!fallbacks.contains(line))
            seeds.prepend(line); // the last line is tried first
    }
    if (seeds.isEmpty())
        co_return std::nullopt;
    m_context.log(QStringLiteral("[Step 6/7] Last resort: %1 seed(s) from the persisted pool").arg(seeds.size()));
    m_context.publishProgress(DiscoveryProgress{DiscoveryStepType::testingGithub, QStringLiteral("persisted pool")});
    co_return co_await verifyCandidates(decodeSeeds(seeds));
}

QCoro::Task<bool> SeedPool::persistSeedPool(std::optional<QString> body, bool trusted, bool stampRefresh)
{
    try {
        // Stamped before the body is looked at, so a refresh that brought nothing usable still
        // counts as done.
        if (stampRefresh)
            m_store.prefs().setInt(StorageKeys::seedPoolRefreshedAt(), Clock::instance().wallNow().millisecondsSinceEpoch());
        if (!body || !looksLikeSeedPool(*body))
            co_return false;
        if (!trusted) {
            m_context.log(QStringLiteral("[Seed pool] Third-party mirror body - used for this run only"));
            co_return false;
        }
        const std::optional<QString> normal = normalizeSeedPool(*body);
        if (!normal)
            co_return false;
        // Replaces the stored pool as a whole; seeds of the earlier one are not merged in.
        m_store.prefs().setString(StorageKeys::seedPoolCache(), *normal);
        co_return true;
    } catch (const std::exception &e) {
        m_context.log(QStringLiteral("[Seed pool] Could not persist the pool: ") + ClientError::describe(e));
    }
    co_return false;
}
