/*
 * Keeps one presenter for the whole process and calls it only when showing is wanted, the page
 * still exists and a presenter has been installed; otherwise the message is dropped.
 */
#include "guardedcall.h"

namespace {

Guarded::ErrorPresenter &installedPresenter()
{
    static Guarded::ErrorPresenter presenter;
    return presenter;
}

} // namespace

namespace Guarded {

void setErrorPresenter(ErrorPresenter presenter)
{
    installedPresenter() = std::move(presenter);
}

void presentError(const QPointer<QObject> &page, bool show, const QString &message)
{
    if (!show || page.isNull())
        return;
    if (const ErrorPresenter &presenter = installedPresenter())
        presenter(page.data(), message);
}

} // namespace Guarded
