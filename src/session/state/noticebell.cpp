/*
 * Mirrors the sign-in state and the unread count of the current provider for the bell, and asks
 * for the notice pop-up when something new arrives. Changes of the support or account state, or of
 * the provider itself, lead to rebuild, which signals differences and then hands the counts to
 * checkForPopup. The timer and the resumed signal only request throttled refreshes.
 */
#include "noticebell.h"

#include "accountstate.h"
#include "apiprovider.h"
#include "clock.h"
#include "noticecentre.h"
#include "supportstate.h"

#include <QTimer>

NoticeBell::NoticeBell(QObject *parent) : QObject(parent), m_refreshTimer(new Timer(this))
{
    m_refreshTimer->setInterval(NoticeCentre::kRefreshInterval);
    connect(m_refreshTimer, &Timer::timeout, this, [] { NoticeCentre::instance()->refreshUnreadThrottled(); });
    connect(NoticeCentre::instance(), &NoticeCentre::resumed, this,
            [] { NoticeCentre::instance()->refreshUnreadThrottled(); });
    connect(NoticeCentre::instance(), &NoticeCentre::providerChanged, this, [this] {
        // Connect before rebuilding, so that the values read come from the provider now being
        // listened to.
        connectProvider();
        rebuild();
    });
}

NoticeBell::~NoticeBell() = default;

void NoticeBell::componentComplete()
{
    connectProvider();
    rebuild();
    // The first refresh once the header is up, then the timer.
    QTimer::singleShot(0, this, &NoticeBell::initialRefresh);
    m_refreshTimer->start();
}

void NoticeBell::initialRefresh()
{
    NoticeCentre::instance()->refreshUnreadNow();
}

void NoticeBell::connectProvider()
{
    // Without this, each provider change would add a further set of connections and run rebuild
    // several times per change.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (ApiProvider *api = NoticeCentre::instance()->provider()) {
        m_connections << connect(api->support(), &SupportState::changed, this, &NoticeBell::rebuild)
                      << connect(api->account(), &AccountState::changed, this, &NoticeBell::rebuild);
    }
}

void NoticeBell::rebuild()
{
    const ApiProvider *api = NoticeCentre::instance()->provider();
    const bool signedIn = api && api->account()->isAuthenticated();
    const int count = api ? api->support()->unreadNoticeCount() : 0;
    const int noticeCount = api ? static_cast<int>(api->support()->notices().size()) : 0;
    // Compared before the members are overwritten, so that listeners hear only of real
    // differences.
    const bool differs = signedIn != m_signedIn || count != m_count;
    m_signedIn = signedIn;
    m_count = count;
    if (differs)
        emit changed();
    // Runs even when nothing differs, since the number of notices can grow while the unread count
    // stands still.
    checkForPopup(count, noticeCount);
}

void NoticeBell::checkForPopup(int count, int noticeCount)
{
    const std::optional<int> previousCount = m_lastCount;
    const std::optional<int> previousNoticeCount = m_lastNoticeCount;
    m_lastCount = count;
    m_lastNoticeCount = noticeCount;
    // The first count always passes as a rise, but a first notice number is no growth. Unread
    // going from 2 to 3 rises; 3 unread with notices going from 5 to 6 grew; 3 to 1 with no new
    // notice is neither.
    const bool rose = !previousCount || *previousCount < count;
    const bool grew = previousNoticeCount && *previousNoticeCount < noticeCount;
    if (!m_signedIn || count <= 0 || !(rose || grew))
        return;
    // After the current round of changes, and only while this bell lives.
    QTimer::singleShot(0, this, [] { NoticeCentre::instance()->showUnseenNoticePopup(); });
}

#include "moc_noticebell.cpp"
