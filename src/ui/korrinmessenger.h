#pragma once

#include "appicons.h"

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class Timer;

enum class KorrinMessengerType { info, success, warning, error };
QString toString(KorrinMessengerType type); // "KorrinMessengerType.info"

// A button on a message: its label and what pressing it runs.
struct MessengerAction
{
    QString label;
    std::function<void()> onPressed;
};

// The client's transient in-app messages: one floating bar at the bottom of
// the window, coloured and iconed by its kind, which a new message replaces
// at once. A message host (the window's message area, KorrinMessengerHost in
// QML) draws the current message; without one nothing can be shown and the
// message goes to the log instead.
class KorrinMessenger : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Whether a message is showing.
    Q_PROPERTY(bool visible READ isVisible NOTIFY currentChanged)
    /// The message text (plain text).
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    /// Its kind as the index of KorrinMessengerType.
    Q_PROPERTY(int kind READ kindIndex NOTIFY currentChanged)
    /// "KorrinMessengerType.error" and so on.
    Q_PROPERTY(QString kindName READ kindName NOTIFY currentChanged)
    /// The icon of the message's kind.
    Q_PROPERTY(IconGlyph icon READ icon NOTIFY currentChanged)
    /// The bar's colour for the message's kind.
    Q_PROPERTY(QColor background READ background NOTIFY currentChanged)
    /// Text and icon colour on the bar.
    Q_PROPERTY(QColor foreground READ foreground NOTIFY currentChanged)
    /// Label of the action button; empty without an action.
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY currentChanged)
    /// How long the current message shows, in milliseconds.
    Q_PROPERTY(int duration READ durationMs NOTIFY currentChanged)
    /// Counts the messages shown, so a view can tell a replacement apart.
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)

public:
    static constexpr std::chrono::milliseconds kDefaultDuration{2500};
    static constexpr std::chrono::milliseconds kInfoDuration{1500};

    // No default constructor: QML then takes the process-wide instance from
    // create() instead of making one of its own.
    explicit KorrinMessenger(QObject *parent);
    ~KorrinMessenger() override;

    static KorrinMessenger *instance();
    static KorrinMessenger *create(QQmlEngine *, QJSEngine *) { return instance(); }

    // The message area that draws messages (the root window's host). A host
    // that goes away detaches itself.
    Q_INVOKABLE void attachHost(QObject *host);
    Q_INVOKABLE void detachHost(QObject *host);
    QObject *host() const { return m_host; }

    // Shows `message` for `duration`, replacing the current message; nothing
    // (a log line) without a message area. `context` is the caller's item and
    // may be null. Never fails towards the caller.
    void show(const QString &message, KorrinMessengerType kind, std::chrono::milliseconds duration,
              QObject *context = nullptr, MessengerAction action = {});
    Q_INVOKABLE void showError(const QString &message, QObject *context = nullptr);
    Q_INVOKABLE void showSuccess(const QString &message, QObject *context = nullptr);
    void showWarning(const QString &message, std::chrono::milliseconds duration, QObject *context = nullptr);
    void showInfo(const QString &message, std::chrono::milliseconds duration, MessengerAction action = {},
                  QObject *context = nullptr);

    // QML forms (durations in milliseconds). `action` is
    // {label: "...", onPressed: function() {...}}.
    Q_INVOKABLE void show(const QString &message, int kind, int durationMs, QObject *context = nullptr,
                          const QJSValue &action = QJSValue());
    Q_INVOKABLE void showWarning(const QString &message, int durationMs = 2500, QObject *context = nullptr);
    Q_INVOKABLE void showInfo(const QString &message, int durationMs = 1500, const QJSValue &action = QJSValue(),
                              QObject *context = nullptr);

    // Hides the current message.
    Q_INVOKABLE void hide();
    // The action button was pressed: hides the message, then runs the action.
    Q_INVOKABLE void triggerAction();

    bool isVisible() const { return m_visible; }
    QString message() const { return m_message; }
    KorrinMessengerType kind() const { return m_kind; }
    int kindIndex() const { return static_cast<int>(m_kind); }
    QString kindName() const { return toString(m_kind); }
    IconGlyph icon() const { return iconOf(m_kind); }
    QColor background() const { return backgroundOf(m_kind); }
    QColor foreground() const { return foregroundOf(m_kind); }
    QString actionLabel() const { return m_action.label; }
    int durationMs() const { return static_cast<int>(m_duration.count()); }
    int serial() const { return m_serial; }

    static IconGlyph iconOf(KorrinMessengerType kind);
    static QColor backgroundOf(KorrinMessengerType kind);
    static QColor foregroundOf(KorrinMessengerType kind);

signals:
    void currentChanged();

private:
    void dropMessage();
    static MessengerAction actionFrom(const QJSValue &action);

    QPointer<QObject> m_host;
    bool m_visible = false;
    QString m_message;
    KorrinMessengerType m_kind = KorrinMessengerType::info;
    MessengerAction m_action;
    std::chrono::milliseconds m_duration{0};
    int m_serial = 0;
    Timer *m_hideTimer = nullptr;
};
