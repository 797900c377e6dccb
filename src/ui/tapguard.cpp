/*
 * Remembers for each key when it was last allowed and refuses a call that follows too soon. The
 * times live in one process-wide object, so callers using the same key share one limit.
 */
#include "tapguard.h"

#include "clock.h"

#include <QQmlEngine>

TapGuard *TapGuard::instance()
{
    static TapGuard *guard = [] {
        auto *g = new TapGuard(nullptr);
        QQmlEngine::setObjectOwnership(g, QQmlEngine::CppOwnership);
        return g;
    }();
    return guard;
}

bool TapGuard::allow(const QString &key, std::chrono::milliseconds interval)
{
    auto &last = m_lastAllowed;
    const auto now = Clock::instance().monotonicNow();
    const auto it = last.constFind(key);
    // With an interval of 500 and a tap allowed at 1000, a tap at 1400 is refused and one at 1500
    // passes. An unknown key passes.
    if (it != last.constEnd() && now - *it < interval)
        return false;
    last.insert(key, now);
    return true;
}

#include "moc_tapguard.cpp"
