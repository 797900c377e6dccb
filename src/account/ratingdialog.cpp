/*
 * Loads and stores a rating of one to five stars through the support part of ApiProvider. Both
 * coroutines share m_stars and m_submitting, so a load that finishes late has to yield to a
 * submission in progress. Each tests a QPointer after its wait, since the object can be destroyed
 * meanwhile.
 */
#include "ratingdialog.h"

#include "apiprovider.h"
#include "applocalizations.h"
#include "haptics.h"
#include "korrinmessenger.h"

RatingDialog::RatingDialog(QObject *parent) : QObject(parent), m_env(AccountEnvironment::app()) {}

QCoro::Task<> RatingDialog::loadPreviousRating()
{
    QPointer<RatingDialog> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (!api) {
        // m_loading starts as true, so it must be lowered here too, or the sheet would stay in its
        // loading state.
        m_loading = false;
        emit changed();
        co_return;
    }
    auto load = api->support()->loadRating();
    const std::optional<qint64> previous = co_await std::move(load);
    if (!self)
        co_return;
    // A rating that arrived while a star was tapped does not overwrite it.
    if (!self->m_submitting && previous && *previous >= 1 && *previous <= 5)
        self->m_stars = int(*previous);
    self->m_loading = false;
    emit self->changed();
}

QCoro::Task<> RatingDialog::submitRating(int stars)
{
    // After a success m_submitting stays true, so further taps are ignored while the sheet closes;
    // only a failure lowers it and permits another try.
    if (m_submitting || stars < 1 || stars > 5)
        co_return;
    QPointer<RatingDialog> self(this);
    QPointer<ApiProvider> api(m_env.api);
    Haptics::instance()->tap();
    m_stars = stars;
    m_submitting = true;
    emit changed();
    bool stored = false;
    if (api) {
        auto submit = api->support()->submitRating(stars);
        stored = co_await std::move(submit);
    }
    if (!self)
        co_return;
    if (stored) {
        Haptics::instance()->tap();
        emit self->closeRequested();
        KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->thanksForRating(), self->m_view);
        co_return;
    }
    self->m_submitting = false;
    emit self->changed();
    KorrinMessenger::instance()->showError(AppLocalizations::instance()->ratingSubmitFailed(), self->m_view);
}

#include "moc_ratingdialog.cpp"
