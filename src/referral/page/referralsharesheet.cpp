/*
 * Runs one share attempt from the chosen option to the bonus claim. The button handler starts the
 * `shareTo` coroutine, which fetches the referral code, then the links built from it, and closes
 * the sheet before handing the message to the system share or to an app's address. After the
 * fetches it stops if the sheet has gone, while after the hand-over it goes on without the sheet,
 * on values kept in its own frame. `m_busy` and `m_closed` are what keep a second attempt from the
 * button out.
 */
#include "referralsharesheet.h"

#include "apiprovider.h"
#include "applocalizations.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "referrallinks.h"
#include "shareservice.h"
#include "socialshare.h"
#include "urlopener.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QWindow>

ReferralShareSheet::ReferralShareSheet(QObject *parent) : QObject(parent), m_env(ReferralEnvironment::app()) {}

void ReferralShareSheet::setBonus(const QVariantMap &bonus)
{
    m_bonus = bonus;
    emit bonusChanged();
}

QString ReferralShareSheet::bonusName() const
{
    // The type is tested because `toString()` would also turn a number into text: a name of 7
    // gives "share_bonus", not "7".
    const QVariant name = m_bonus.value(QStringLiteral("name"));
    return name.typeId() == QMetaType::QString && !name.toString().isEmpty() ? name.toString()
                                                                              : QStringLiteral("share_bonus");
}

void ReferralShareSheet::selectOption(int option)
{
    // An option out of range is dropped before the haptic; choosing the current one again still
    // taps but emits nothing.
    if (option < 0 || option >= kOptionCount)
        return;
    Haptics::instance()->tap();
    if (option == m_selected)
        return;
    m_selected = option;
    emit selectedOptionChanged();
}

QString ReferralShareSheet::optionName(int option)
{
    switch (option) {
    case System:
        return AppLocalizations::instance()->system();
    case WhatsApp:
        return QStringLiteral("WhatsApp");
    case Telegram:
        return QStringLiteral("Telegram");
    default:
        return QString();
    }
}

void ReferralShareSheet::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void ReferralShareSheet::onShareButton()
{
    // `shareTo` sets `m_busy` before it first suspends, so a second press is refused at once.
    // `m_closed` is never reset, so a closed sheet stays unusable.
    if (m_busy || m_closed)
        return;
    Haptics::instance()->tap();
    shareTo(m_selected);
}

void ReferralShareSheet::close()
{
    // Set before the signal, so `mounted()` is already false while the view is still being popped.
    m_closed = true;
    emit closeRequested();
}

QRectF ReferralShareSheet::originRect() const
{
    if (auto *item = qobject_cast<QQuickItem *>(m_view.data())) {
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // An item without width or height has no usable area, so the window's centre is taken
        // instead.
        if (!r.isEmpty())
            return r;
    }
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (!windows.isEmpty()) {
        const QSize size = windows.constFirst()->size();
        // A 1x1 rectangle around the centre: a 400 by 800 window gives x 199.5 and y 399.5.
        return QRectF(size.width() / 2.0 - 0.5, size.height() / 2.0 - 0.5, 1, 1);
    }
    return QRectF(0, 0, 1, 1);
}

QCoro::Task<> ReferralShareSheet::shareTo(int option)
{
    QPointer<ReferralShareSheet> self(this);
    QPointer<ApiProvider> api(m_env.api);
    // Read before the first wait, so a bonus set meanwhile does not change which one is claimed.
    const QString name = bonusName();
    setBusy(true);
    auto resolving = ReferralLinkRules::resolveReferralCode(api);
    const QString code = co_await std::move(resolving);
    // `self` must be tested first, since `mounted()` reads members of an object that may have been
    // destroyed during the wait.
    if (!self || !mounted())
        co_return;
    if (code.isEmpty()) {
        setBusy(false);
        close();
        KorrinMessenger::instance()->showError(QStringLiteral("Could not load your referral code. Please try again."));
        co_return;
    }
    auto loading = ReferralLinkRules::loadReferralLinks(api, code);
    const ReferralLinks links = co_await std::move(loading);
    if (!self || !mounted())
        co_return;
    const QString url = links.preferredLink();
    const QString message = ReferralLinkRules::referralShareMessage(*AppLocalizations::instance(), links);
    // Measured before `close()`, while the sheet's item is still there to point from.
    const QRectF origin = originRect();
    setBusy(false);
    close();
    Haptics::instance()->tap();

    // This copy lets the mark and the claim run after a wait that outlives the sheet.
    ReferralEnvironment env = m_env;
    if (option == System) {
        const QString failure = QStringLiteral("Could not open ") + AppLocalizations::instance()->system();
        if (!env.share) {
            KorrinMessenger::instance()->showError(failure);
            co_return;
        }
        ShareItem item;
        item.text = message;
        item.origin = origin;
        auto sharing = env.share->share(std::move(item));
        const ShareOutcome outcome = co_await std::move(sharing);
        if (outcome == ShareOutcome::failed) {
            KorrinMessenger::instance()->showError(failure);
            co_return;
        }
        // Cancelling is no error, so it ends silently; outcomes other than failed and dismissed go
        // on to the claim.
        if (outcome == ShareOutcome::dismissed)
            co_return;
    } else if (option == WhatsApp || option == Telegram) {
        const auto platform = SocialShare::platform(option == WhatsApp ? QStringLiteral("whatsapp") : QStringLiteral("telegram"));
        const QString failure = QStringLiteral("Could not open ") + QString::fromLatin1(platform->errorName);
        const QUrl address = SocialShare::address(*platform, message, url, SocialShare::referralShareTitle());
        // The checks run left to right, so the opener is not called when it is null or the address
        // is invalid. A true from `open` counts as the share.
        if (!env.opener || !address.isValid() || !env.opener->canOpen(address) || !env.opener->open(address)) {
            KorrinMessenger::instance()->showError(failure);
            co_return;
        }
    } else {
        // `shareTo` accepts any int; an unknown option ends here with the sheet closed and nothing
        // claimed.
        co_return;
    }
    // The sheet is closed and may be gone by now: from here on only the
    // copies above are used.
    if (env.markShared)
        env.markShared();
    // The share mark is set by now, and a failed claim does not undo it here.
    auto claiming = claimShareBonus(env.api, name);
    const bool claimed = co_await std::move(claiming);
    if (self)
        emit claimFinished(name, claimed);
}

// Both parameters are taken by value because the coroutine may resume after the caller's objects
// are gone.
QCoro::Task<bool> ReferralShareSheet::claimShareBonus(QPointer<ApiProvider> api, QString name)
{
    // Stays false without a provider, so that case shows the failure message too.
    bool claimed = false;
    if (api) {
        auto claiming = api->shop()->claimBonus(name);
        claimed = co_await std::move(claiming);
    }
    if (claimed) {
        Haptics::instance()->tap();
        KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->bonusClaimed());
    } else {
        KorrinMessenger::instance()->showError(AppLocalizations::instance()->claimBonusFailed());
    }
    co_return claimed;
}

#include "moc_referralsharesheet.cpp"
