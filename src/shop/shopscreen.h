#pragma once

#include "json.h"
#include "shopenvironment.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLifecycleSource;
class PaymentOpener;

// The shop page's state: the section flags, the product cards, the rule that
// reloads the shop's data when the user comes back (at most every 30 s while
// a list is merely empty, on the monotonic clock; at once for a new user or a
// product list without the two-year package), and the purchase: the plan
// sheet's buy button, the sign-in and guest checks, the payment step and what
// follows a paid purchase. Also the actions the membership and bonus
// sections call (renew, claim, share).
class ShopScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The page item: messages and sheets open over it.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    /// The app-wide state the membership and bonus sections read.
    Q_PROPERTY(ApiProvider *api READ api NOTIFY changed)
    /// An ApiProvider is there; without one the page shows only a spinner.
    Q_PROPERTY(bool hasApi READ hasApi NOTIFY changed)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
    /// The products are being loaded: the product section shows a spinner.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool firstLoadDone READ firstLoadDone NOTIFY changed)
    Q_PROPERTY(bool bonusSectionExpanded READ bonusSectionExpanded WRITE setBonusSectionExpanded NOTIFY changed)
    Q_PROPERTY(bool productSectionExpanded READ productSectionExpanded WRITE setProductSectionExpanded NOTIFY changed)
    /// Set after the user shared a referral link into another app; the next
    /// return to the app clears it and reloads only the bonuses. One flag for
    /// the whole process.
    Q_PROPERTY(bool shareRefreshPending READ shareRefreshPending WRITE setShareRefreshPending NOTIFY changed)
    /// One map per product card, cheapest first: id, title, periodText,
    /// badgeText, priceLines [{text, struck, strong}], color, product (the
    /// priced product map the plan sheet takes).
    Q_PROPERTY(QVariantList productCards READ productCards NOTIFY changed)
public:
    static constexpr std::chrono::seconds kReloadThrottle{30};
    static constexpr std::chrono::milliseconds kPurchaseTapInterval{1000};
    static constexpr double kTwoYearPeriod = 730;

    explicit ShopScreen(QObject *parent = nullptr);
    ~ShopScreen() override;

    void setEnvironment(ShopEnvironment environment);
    // Where returns to the app come from (the app's source unless set).
    void setLifecycleSource(AppLifecycleSource *source);

    ApiProvider *api() const { return m_env.api; }
    bool hasApi() const { return bool(m_env.api); }
    bool isSignedIn() const;
    bool isLoading() const;
    bool firstLoadDone() const { return m_firstLoadDone; }
    bool bonusSectionExpanded() const { return m_bonusSectionExpanded; }
    void setBonusSectionExpanded(bool expanded);
    bool productSectionExpanded() const { return m_productSectionExpanded; }
    void setProductSectionExpanded(bool expanded);
    bool shareRefreshPending() const;
    void setShareRefreshPending(bool pending);
    // The process-wide share mark, set from outside the shop (the referral
    // share sheet after a share into another app).
    static bool sharedToExternalApp();
    static void markSharedToExternalApp();
    QVariantList productCards() const;

    // ---- the reload rule -----------------------------------------------------
    static bool isTwoYearProduct(const Json &value);
    static bool hasTwoYearProduct(const Json &products);
    static bool shouldReloadForIdentity(const QString &identity, bool force, bool signedIn,
                                        const std::optional<QString> &lastIdentity);
    // The user's id, else uuid, else email, as text; else "authenticated".
    static QString identityKey(const std::optional<Json> &user);

    QCoro::Task<> reloadIfStale(bool force = false);
    QCoro::Task<bool> refreshProductsIfTwoYearMissing(Json products, std::function<QCoro::Task<>()> refresh);
    QCoro::Task<> reloadBonuses();
    QCoro::Task<> onPullToRefresh();
    const std::optional<QString> &lastIdentity() const { return m_lastIdentity; }

    // The first frame: the first stale check and the public rule (neither
    // awaited), then the hooks are live.
    Q_INVOKABLE void onFirstFrame();
    Q_INVOKABLE void onAppResumed();
    Q_INVOKABLE void onRouteChanged(const QString &location);
    Q_INVOKABLE void pullToRefresh() { onPullToRefresh(); }

    // ---- products and purchase -----------------------------------------------
    // A card tap (guarded per product, 500 ms) opens the plan sheet.
    Q_INVOKABLE void onProductTap(const QString &productId);
    Q_INVOKABLE void openPlanSheet(const QVariantMap &product) { emit planSheetRequested(product); }
    // The plan sheet's buy button (the view has closed the sheet).
    Q_INVOKABLE void purchase(const QVariantMap &product, int quantity);
    QCoro::Task<bool> purchaseMembership(Json product, int quantity);
    QCoro::Task<bool> runPurchase(Json product, std::function<void()> onSuccess);
    QCoro::Task<std::optional<QVariantMap>> openPayment(Json product, double unitPrice, double walletBalance);
    // The register prompt's answer (true: create an account now).
    Q_INVOKABLE void answerRegisterPrompt(bool createAccount) { emit registerPromptAnswered(createAccount); }

    // ---- what the membership and bonus sections call ---------------------------
    // Renew and upgrade: the plan sheet of the dearest product.
    Q_INVOKABLE void renewMembership();
    Q_INVOKABLE void claimBonus(const QString &name) { claimBonusTask(name); }
    QCoro::Task<bool> claimBonusTask(QString name);
    Q_INVOKABLE void openReferralShare(const QVariantMap &bonus = {});
    // The url of a section view built into the program ("qrc:/...qml"), or
    // "" when it is not there (yet).
    Q_INVOKABLE QString sectionSource(const QString &url) const;
    // Puts a page on top of the shop ("/login", "/notices").
    Q_INVOKABLE void openPage(const QString &path) { m_env.pushPage(path); }

signals:
    void viewChanged();
    void changed();
    // No share hook installed: the page opens its own share sheet for this
    // bonus (an empty map: the share bonus).
    void referralShareRequested(const QVariantMap &bonus);
    // The view opens the plan sheet for this priced product map.
    void planSheetRequested(const QVariantMap &product);
    // The view asks a guest to create an account first and answers with
    // answerRegisterPrompt().
    void registerPromptRequested();
    void registerPromptAnswered(bool createAccount);
    // A reload passed the rule and starts loading the shop's data.
    void reloadStarted();

private slots:
    void routerMoved();

private:
    void connectProviders();
    void rebuild();
    PaymentOpener &payments();
    Json pricedProducts() const;

    QPointer<QObject> m_view;
    ShopEnvironment m_env;
    QList<QMetaObject::Connection> m_connections;
    QPointer<AppLifecycleSource> m_lifecycle;
    QList<QMetaObject::Connection> m_lifecycleConnections;
    std::shared_ptr<PaymentOpener> m_ownPayments;
    bool m_firstLoadDone = false;
    bool m_bonusSectionExpanded = false;
    bool m_productSectionExpanded = true;
    std::optional<QString> m_lastIdentity;
    std::optional<QString> m_lastLocation;
    std::optional<std::chrono::milliseconds> m_lastReloadAt;
};
