/*
 * Shows the notices NoticeCentre requests and tells the centre when an open popup goes, whether
 * through close() or through destruction.
 */
#include "noticepopup.h"

#include "haptics.h"
#include "noticecentre.h"

NoticePopup::NoticePopup(QObject *parent) : QObject(parent), m_env(SupportEnvironment::app())
{
    connect(NoticeCentre::instance(), &NoticeCentre::popupRequested, this, &NoticePopup::show);
}

NoticePopup::~NoticePopup()
{
    // A popup that goes while open must not hold the centre's check.
    if (m_open)
        NoticeCentre::instance()->popupClosed();
}

void NoticePopup::show(const QVariantList &notices, int moreUnreadCount)
{
    m_notices = notices;
    m_moreUnreadCount = moreUnreadCount;
    m_open = true;
    emit changed();
}

void NoticePopup::close()
{
    if (!m_open)
        return;
    // Cleared before the centre is told, so a popup it requests in answer stays open.
    m_open = false;
    emit changed();
    NoticeCentre::instance()->popupClosed();
}

void NoticePopup::viewAll()
{
    Haptics::instance()->tap();
    close();
    m_env.pushPage(QStringLiteral("/notices"));
}

#include "moc_noticepopup.cpp"
