#pragma once

#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "applocalizations.h"
#include "approot.h"
#include "approuter.h"
#include "appstart.h"
#include "itemsearch.h"
#include "json.h"
#include "korrinmessenger.h"
#include "noticepopupdismissal.h"
#include "orderapi.h"
#include "peerprocesses.h"
#include "testpaths.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>

// The whole app in the test's process against the two local peers, as
// ./scripts/run starts it, and what a test needs to look at its window and
// use it by keyboard and mouse. One app start per process: its services
// live once per process.
class WholeAppCase
{
protected:
    QTemporaryDir m_dir;
    std::unique_ptr<PeerProcesses> m_peers;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QStringList m_messages; // every in-app message shown, in order
    bool m_closeNoticePopups = true; // see closeNoticePopupsAsTheyOpen()

    bool startPeers(const PeerProcesses::Options &options = {})
    {
        if (!m_dir.isValid())
            return false;
        m_peers = std::make_unique<PeerProcesses>(m_dir.path());
        QString why;
        if (!m_peers->start(options, &why)) {
            qWarning().noquote() << why;
            return false;
        }
        // The app reads these when it starts, as from ./scripts/run.
        qputenv("LUMVAREN_SETTINGS", m_peers->settingsFile().toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        return true;
    }

    // Starts the app; true once its window is there.
    bool startApp()
    {
        AppStart::setUpApplication();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        AppStart::preloadWindow(*m_engine);
        if (!AppStart::prepare())
            return false;
        if (!AppStart::loadWindow(*m_engine) || !window())
            return false;
        if (m_closeNoticePopups)
            closeNoticePopupsAsTheyOpen(window());
        QObject::connect(KorrinMessenger::instance(), &KorrinMessenger::currentChanged, window(), [this] {
            KorrinMessenger *messenger = KorrinMessenger::instance();
            if (messenger->isVisible() && (m_messages.isEmpty() || m_messages.constLast() != messenger->message()))
                m_messages << messenger->message();
        });
        return true;
    }

    // Starts the app in English and waits for the dashboard with a session
    // (the guest account of a first start); true once it is there.
    bool startAppOnTheDashboard()
    {
        if (!startApp())
            return false;
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        window()->requestActivate();
        return QTest::qWaitFor([] { return AppRouter::instance()->path() == QLatin1String("/dashboard"); }, 30000)
               && QTest::qWaitFor([] { return AppRoot::instance()->apiProvider()->account()->isAuthenticated(); },
                                  20000);
    }

    void stopApp()
    {
        AppStart::finish();
        m_engine.reset();
        m_peers.reset();
    }

    QQuickWindow *window() const
    {
        return m_engine && !m_engine->rootObjects().isEmpty()
                   ? qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst())
                   : nullptr;
    }

    // In the window, or in an open popup (sheets and dialogs live in the
    // window's overlay, which is part of the same tree).
    QQuickItem *find(const char *name) const
    {
        QQuickWindow *w = window();
        return w ? visibleItemNamed(w->contentItem(), QString::fromLatin1(name)) : nullptr;
    }

    QString textOf(const char *name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }

    QString orbLabel() const
    {
        QQuickItem *orb = find("connection-orb");
        return orb ? orb->property("label").toString() : QString();
    }

    bool orbEnabled() const
    {
        QQuickItem *button = find("connection-orb-button");
        return button && button->isEnabled();
    }

    // The item that has the keyboard, and whether `ancestor` holds it.
    QQuickItem *focused() const { return window() ? window()->activeFocusItem() : nullptr; }
    static bool holds(QQuickItem *ancestor, QQuickItem *item)
    {
        for (; item; item = item->parentItem()) {
            if (item == ancestor)
                return true;
        }
        return false;
    }

    // The kit's focus ring of a control, shown: a FocusRing among the items
    // of its background.
    static bool showsFocusRing(QQuickItem *control)
    {
        auto *background = control ? control->property("background").value<QQuickItem *>() : nullptr;
        if (!background)
            return false;
        const QList<QQuickItem *> items = background->findChildren<QQuickItem *>();
        return std::any_of(items.cbegin(), items.cend(), [](QQuickItem *item) {
            return QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("FocusRing"))
                   && item->isVisible();
        });
    }

    // Whether `control` shows whole: inside every item that clips it, and
    // inside the window.
    static bool shownWhole(QQuickItem *control)
    {
        if (!control || !control->window())
            return false;
        const QRectF own(0, 0, control->width(), control->height());
        const auto inside = [&](QQuickItem *clipper) {
            const QRectF bounds = QRectF(0, 0, clipper->width(), clipper->height()).adjusted(-0.5, -0.5, 0.5, 0.5);
            return bounds.contains(control->mapRectToItem(clipper, own));
        };
        for (QQuickItem *a = control->parentItem(); a; a = a->parentItem()) {
            if (a->clip() && !inside(a))
                return false;
        }
        return inside(control->window()->contentItem());
    }

    // The item that clips `control`'s focus ring although the control itself
    // shows whole: a scrolling row, a list or the window too tight for the
    // ring, which stands a little outside its control. Empty when the ring
    // shows whole, or shows not at all.
    static QString ringCutBy(QQuickItem *control)
    {
        if (!control || !control->window())
            return {};
        const QList<QQuickItem *> items = control->findChildren<QQuickItem *>();
        const auto ring = std::find_if(items.cbegin(), items.cend(), [](QQuickItem *item) {
            return item->objectName() == QLatin1String("focus-ring") && item->isVisible();
        });
        // A control not shown whole (scrolled partly away) is no case.
        if (ring == items.cend() || !shownWhole(control))
            return {};
        const QRectF own(0, 0, (*ring)->width(), (*ring)->height());
        const auto inside = [&](QQuickItem *clipper) {
            const QRectF bounds = QRectF(0, 0, clipper->width(), clipper->height()).adjusted(-0.5, -0.5, 0.5, 0.5);
            return bounds.contains((*ring)->mapRectToItem(clipper, own));
        };
        for (QQuickItem *a = control->parentItem(); a; a = a->parentItem()) {
            if (a->clip() && !inside(a))
                return a->objectName().isEmpty() ? QString::fromLatin1(a->metaObject()->className()) : a->objectName();
        }
        return inside(control->window()->contentItem()) ? QString() : QStringLiteral("the window");
    }

    // Tab until `name` has the keyboard (at most `presses` times).
    // Looked up again after every press: a list that reloads meanwhile (an
    // answer arriving late on a loaded machine) makes its items anew.
    bool tabTo(const char *name, int presses = 30)
    {
        for (int i = 0;; ++i) {
            const QQuickItem *target = find(name);
            if (target && target->hasActiveFocus())
                return true;
            if (i == presses)
                return false;
            QTest::keyClick(window(), Qt::Key_Tab);
        }
    }

    // Keys typed into whatever has the keyboard (ASCII text).
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

    // The orb pressed from the keyboard, as a keyboard-only user does.
    bool pressOrbByKeyboard()
    {
        if (!QTest::qWaitFor([&] { return orbEnabled(); }, 20000) || !tabTo("connection-orb-button"))
            return false;
        QTest::keyClick(window(), Qt::Key_Space);
        return true;
    }

    // The methods the app called on the core, in order, from its call log.
    QStringList coreMethods() const
    {
        QStringList methods;
        const QList<QByteArray> lines = TestPaths::readFile(m_peers->coreCallLog()).split('\n');
        for (const QByteArray &line : lines) {
            const std::optional<Json> call = JsonText::parse(line);
            if (call && call->is_object() && call->contains("method") && (*call)["method"].is_string())
                methods << QString::fromStdString((*call)["method"].get<std::string>());
        }
        return methods;
    }

    // A recorded request's body as JSON: the record keeps it as an object or
    // as its text.
    static Json recordedBody(const Json &record)
    {
        const Json body = record.value("body", Json());
        if (!body.is_string())
            return body;
        return JsonText::parse(QByteArray::fromStdString(body.get<std::string>())).value_or(Json());
    }

    // Registrations the backend received: all of them, or those for
    // `username`.
    int registrations(const QString &username = QString()) const
    {
        const QList<Json> requests = m_peers->recordedRequests();
        return int(std::count_if(requests.cbegin(), requests.cend(), [&](const Json &r) {
            if (r.value("path", std::string()) != "/v1/auth/register")
                return false;
            if (username.isEmpty())
                return true;
            const Json body = recordedBody(r);
            return body.is_object() && body.value("username", std::string()) == username.toStdString();
        }));
    }

    // An order the signed-in user leaves pending, as the payment sheet
    // creates one; its id, empty when the backend refused it.
    static QCoro::Task<QString> createPendingOrder()
    {
        ApiClient &client = ApiClient::instance();
        client.setToken(ApiService::instance().token());
        OrderApi api(client);
        const ApiResponse<Order> r = co_await api.createOrder(QStringLiteral("prod-month"), 1);
        co_return r.code == 0 && r.data ? r.data->id : QString();
    }

    // The window as it is now, for the eye: <build>/tests/app/<name>.png.
    void shoot(const QString &name) const
    {
        QTest::qWait(300); // let the page's own animations end
        const QImage shot = window()->grabWindow();
        if (!shot.isNull())
            shot.save(name + QStringLiteral(".png"));
    }
};
