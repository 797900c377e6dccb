#pragma once

#include "apiprovider.h"
#include "referralenvironment.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The referral share sheet's state: which option is chosen (the system
// share sheet, WhatsApp or Telegram), the share, and the claim of the bonus
// that opened the sheet after a share went out. A dismissed system share, a
// share that could not be opened or a missing code claim nothing and leave
// the shop's share mark as it was.
class ReferralShareSheet : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The bonus map of the card that opened the sheet; its "name" is claimed.
    Q_PROPERTY(QVariantMap bonus READ bonus WRITE setBonus NOTIFY bonusChanged)
    /// The chosen option: 0 system, 1 WhatsApp, 2 Telegram.
    Q_PROPERTY(int selectedOption READ selectedOption WRITE selectOption NOTIFY selectedOptionChanged)
    /// The sheet's item: where the share sheet points from, and whether the sheet is still up.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    /// A share is being prepared.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    enum Option { System = 0, WhatsApp = 1, Telegram = 2 };
    Q_ENUM(Option)
    static constexpr int kOptionCount = 3;

    explicit ReferralShareSheet(QObject *parent = nullptr);

    void setEnvironment(ReferralEnvironment environment) { m_env = std::move(environment); }

    QVariantMap bonus() const { return m_bonus; }
    void setBonus(const QVariantMap &bonus);
    // The bonus to claim: the map's "name", else "share_bonus".
    QString bonusName() const;
    int selectedOption() const { return m_selected; }
    Q_INVOKABLE void selectOption(int option);
    bool busy() const { return m_busy; }

    // The Share button: shares through the chosen option.
    Q_INVOKABLE void onShareButton();
    Q_INVOKABLE static QString optionName(int option);

    // Shares through `option`. The sheet closes before the share goes out;
    // the claim after it runs on even when the sheet is gone by then.
    QCoro::Task<> shareTo(int option);
    // Claims `name` and tells the outcome over the window; whether it went through.
    static QCoro::Task<bool> claimShareBonus(QPointer<ApiProvider> api, QString name);

signals:
    void bonusChanged();
    void selectedOptionChanged();
    void viewChanged();
    void busyChanged();
    // The sheet is to close (the view pops it).
    void closeRequested();
    // A claim ended (for whoever follows it).
    void claimFinished(const QString &name, bool claimed);

private:
    bool mounted() const { return !m_view.isNull() && !m_closed; }
    QRectF originRect() const;
    void close();
    void setBusy(bool busy);

    ReferralEnvironment m_env;
    QVariantMap m_bonus;
    int m_selected = System;
    QPointer<QObject> m_view;
    bool m_busy = false;
    bool m_closed = false;
};
