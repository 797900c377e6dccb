#pragma once

#include "cardform.h"
#include "paymentenvironment.h"
#include "paymentmethodlistmodel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class CardTokenClient;
class Latch;
class Timer;

// The payment sheet's state: it creates the order (or the subscription) when
// the sheet opens, offers the order's methods, pays with the chosen one,
// follows the payment to its end by polling, and closes the sheet with the
// result map of a success or with nothing. Cancel removes the pending order;
// Try Again removes it and creates a new one. Money is in cents. Every
// continuation checks that the screen still exists; no failure leaves it as
// an exception.
class PaymentScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The product map of the purchase (its "id" and "name" are read).
    Q_PROPERTY(QVariantMap product READ product WRITE setProduct NOTIFY requestChanged)
    /// The price shown in the header, in cents.
    Q_PROPERTY(double amount READ amount WRITE setAmount NOTIFY requestChanged)
    /// The wallet balance in cents; undefined when unknown.
    Q_PROPERTY(QVariant walletBalance READ walletBalance WRITE setWalletBalance NOTIFY requestChanged)
    /// Periods bought.
    Q_PROPERTY(int quantity READ quantity WRITE setQuantity NOTIFY requestChanged)
    /// A card subscription instead of a one-time order.
    Q_PROPERTY(bool isSubscription READ isSubscription WRITE setIsSubscription NOTIFY requestChanged)
    /// The plan a subscription is created with.
    Q_PROPERTY(QString planName READ planName WRITE setPlanName NOTIFY requestChanged)

    /// The step on screen.
    Q_PROPERTY(State state READ state NOTIFY viewChanged)
    /// The title of the step.
    Q_PROPERTY(QString title READ title NOTIFY viewChanged)
    /// The header's amount, "A$10.00".
    Q_PROPERTY(QString amountText READ amountText NOTIFY viewChanged)
    /// The chosen method id; empty before a tap.
    Q_PROPERTY(QString selectedMethod READ selectedMethod NOTIFY viewChanged)
    /// The method tiles.
    Q_PROPERTY(PaymentMethodListModel *methods READ methods CONSTANT)
    /// The pending order's id; empty when none.
    Q_PROPERTY(QString orderId READ orderId NOTIFY viewChanged)
    /// The payment page of the method; empty when none.
    Q_PROPERTY(QString redirectUrl READ redirectUrl NOTIFY viewChanged)
    /// The error step's text ("Something went wrong" without one).
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY viewChanged)
    /// Cancel runs.
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY viewChanged)
    /// The payment succeeded.
    Q_PROPERTY(bool completed READ completed NOTIFY viewChanged)
    /// Seconds to the next status check.
    Q_PROPERTY(int countdownSeconds READ countdownSeconds NOTIFY viewChanged)
    /// The hint under the QR code.
    Q_PROPERTY(QString qrHint READ qrHint NOTIFY viewChanged)
    /// The cashback note of the QR step; empty when none.
    Q_PROPERTY(QString cashbackNote READ cashbackNote NOTIFY viewChanged)
    /// The primary button's label and whether it acts.
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY viewChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY viewChanged)
    /// The Cancel (or Close) button's label and whether it acts.
    Q_PROPERTY(QString cancelLabel READ cancelLabel NOTIFY viewChanged)
    Q_PROPERTY(bool cancelEnabled READ cancelEnabled NOTIFY viewChanged)

    /// The card form of the cardInput step; cleared when the sheet goes.
    Q_PROPERTY(CardForm *cardForm READ cardForm CONSTANT)

    /// The promo box shows (the method step of a one-time purchase).
    Q_PROPERTY(bool showPromoBox READ showPromoBox NOTIFY viewChanged)
    /// The promo field's text as filtered: A-Z and 0-9, at most 8.
    Q_PROPERTY(QString promoText READ promoText NOTIFY viewChanged)
    /// The installation's 7-character code, the field's hint.
    Q_PROPERTY(QString promoHint READ promoHint CONSTANT)
    /// The accepted code; empty when none.
    Q_PROPERTY(QString appliedPromoCode READ appliedPromoCodeText NOTIFY viewChanged)
    /// The text under the field; empty when none.
    Q_PROPERTY(QString promoError READ promoErrorText NOTIFY viewChanged)
    Q_PROPERTY(bool isApplyingPromo READ isApplyingPromo NOTIFY viewChanged)
    /// "Applied CODE (50% off)"; empty without an accepted code.
    Q_PROPERTY(QString promoAppliedText READ promoAppliedText NOTIFY viewChanged)
    /// "50% will be credited back ..." for discounts of 1 to 99 %; else empty.
    Q_PROPERTY(QString promoCreditedText READ promoCreditedText NOTIFY viewChanged)
public:
    enum State { SelectMethod, Processing, CardInput, QrCode, Redirecting, Polling, Success, Error };
    Q_ENUM(State)

    static constexpr std::chrono::seconds kPollInterval{15};
    static constexpr std::chrono::seconds kTickInterval{1};
    // The check that reaches this count shows the time-out instead.
    static constexpr int kTimeoutCheck = 60;
    static constexpr std::chrono::seconds kCloseAfterSuccess{1};
    static constexpr std::chrono::seconds kMembershipRefreshes[] = {std::chrono::seconds(3), std::chrono::seconds(6),
                                                                     std::chrono::seconds(10)};

    explicit PaymentScreen(QObject *parent = nullptr);
    ~PaymentScreen() override;

    // Tests hand in their own before start().
    void setEnvironment(PaymentEnvironment environment) { m_env = std::move(environment); }

    QVariantMap product() const { return m_product; }
    void setProduct(const QVariantMap &product);
    double amount() const { return m_amount; }
    void setAmount(double amount);
    QVariant walletBalance() const;
    void setWalletBalance(const QVariant &balance);
    int quantity() const { return m_quantity; }
    void setQuantity(int quantity);
    bool isSubscription() const { return m_isSubscription; }
    void setIsSubscription(bool subscription);
    QString planName() const { return m_planName; }
    void setPlanName(const QString &plan);

    State state() const { return m_state; }
    QString title() const;
    QString amountText() const;
    QString selectedMethod() const { return m_selectedMethod.value_or(QString()); }
    PaymentMethodListModel *methods() const { return m_methods; }
    QStringList paymentMethods() const { return m_paymentMethods; }
    QString orderId() const { return m_orderId.value_or(QString()); }
    std::optional<qint64> paymentId() const { return m_paymentId; }
    QString subscriptionId() const { return m_subscriptionId.value_or(QString()); }
    QString paymentIntentId() const { return m_paymentIntentId.value_or(QString()); }
    // The card processor's key of the order; never logged.
    std::optional<QString> publishableKey() const { return m_publishableKey; }
    QString redirectUrl() const { return m_redirectUrl.value_or(QString()); }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString errorText() const;
    bool isBusy() const { return m_isBusy; }
    bool completed() const { return m_completed; }
    int countdownSeconds() const { return m_countdownSeconds; }
    int pollCount() const { return m_pollCount; }
    bool isPolling() const { return m_pollDeadline.has_value(); }
    QString qrHint() const;
    QString cashbackNote() const;
    QString primaryLabel() const;
    bool primaryEnabled() const;
    QString cancelLabel() const;
    bool cancelEnabled() const;
    QVariantMap resultMap() const;

    CardForm *cardForm() const { return m_cardForm; }

    bool showPromoBox() const { return m_state == SelectMethod && !m_isSubscription; }
    QString promoText() const { return m_promoText; }
    QString promoHint() const;
    std::optional<QString> appliedPromoCode() const { return m_appliedPromoCode; }
    QString appliedPromoCodeText() const { return m_appliedPromoCode.value_or(QString()); }
    std::optional<int> promoDiscount() const { return m_promoDiscount; }
    QString promoErrorText() const { return m_promoError.value_or(QString()); }
    bool isApplyingPromo() const { return m_isApplyingPromo; }
    QString promoAppliedText() const;
    QString promoCreditedText() const;

    // The promo field's filter: letters and digits only, upper case, at
    // most 8 characters.
    static QString filterPromoInput(const QString &text);
    // A well-formed code: 8 characters of A-Z and 0-9, or the installation's
    // own 7-character code (`configured`, ignored unless it has 7 characters).
    static bool promoCodeWellFormed(const QString &code, const QString &configured);

    // True when an accepted promo code earns cashback: discounts of 1 to 99 %.
    static bool cashbackCredited(const std::optional<QString> &appliedPromoCode, std::optional<int> promoDiscount);
    // The card processor's publishable key from an order's "pk": Base64 of
    // UTF-8 text, given the processor's "pk_" prefix when it lacks one. None
    // for text that is no Base64 or no UTF-8.
    static std::optional<QString> decodePublishableKey(const QString &pk);

    // The sheet opened: the order (or subscription) is created.
    Q_INVOKABLE void start();
    // A tile's tap.
    Q_INVOKABLE void selectMethod(const QString &methodId);
    // The primary button: Continue, Pay Now or Try Again by state.
    Q_INVOKABLE void pressPrimary();
    // The Cancel (Close) button.
    Q_INVOKABLE void pressCancel();
    // The sheet goes: the polling stops, the card form, the key and the
    // promo field are forgotten, and nothing is touched afterwards.
    Q_INVOKABLE void dispose();
    // An edit of the promo field; returns the text the field keeps.
    Q_INVOKABLE QString editPromo(const QString &text);
    // Apply and Enter: checks the field's code at the backend.
    Q_INVOKABLE void pressApplyPromo();
    // Remove: the accepted code goes, and the field is empty again.
    Q_INVOKABLE void removePromoCode();

    // The flow's steps; each ends on its own, none throws.
    QCoro::Task<> createOrderTracked();
    QCoro::Task<> createPayment(std::optional<QString> cardToken = std::nullopt);
    // Pay Now: the card's token from the processor, then the payment with it.
    QCoro::Task<> submitCard();
    // The in-app purchase: the store's verification text becomes the token.
    QCoro::Task<> payWithApple();
    QCoro::Task<> applyPromoCode();
    QCoro::Task<> retryAfterError();
    QCoro::Task<> closeAndCancel();
    // One status check of the polling.
    QCoro::Task<> checkStatus();
    // One tick of the polling's 1 s timer.
    void pollTick();

signals:
    void requestChanged();
    void viewChanged();
    // Close the sheet with this result: the result map after a success,
    // undefined otherwise.
    void closeRequested(const QVariant &result);
    // The backend refused the method: the sheet closes without a result and
    // explains that the method is not available yet.
    void methodRejected();
    // A failure the page also shows as an in-app error message.
    void errorNotice(const QString &message);

private:
    enum class CheckOutcome { Pending, Succeeded, Declined };

    QCoro::Task<bool> beginCreation();
    QCoro::Task<> createOrder();
    QCoro::Task<> createSubscription();
    QCoro::Task<> confirmSubscription(std::optional<QString> cardToken);
    // Token and client ready for a call: the client has an endpoint, the token
    // and the access value. None without a token.
    QCoro::Task<std::optional<QString>> prepareClient();
    QCoro::Task<bool> clientWithSession();
    std::optional<QString> sessionToken() const;
    QCoro::Task<CheckOutcome> queryStatus();
    QCoro::Task<bool> cancelOnServer(QString orderId);
    void applyOutcome(const QString &status);
    void openRedirect();
    void startPolling();
    void stopPolling();
    void onPaymentSucceeded();
    QCoro::Task<> rejectMethod();
    void resetOrderState();
    void showError(const QString &message);
    void setState(State state);
    void setBusy(bool busy);
    void setCountdown(int seconds);
    void rebuildMethods();
    void closeWith(const QVariant &result);

    PaymentEnvironment m_env;
    PaymentMethodListModel *m_methods = nullptr;
    Timer *m_ticker = nullptr;
    CardForm *m_cardForm = nullptr;
    CardTokenClient *m_tokenClient = nullptr;

    QVariantMap m_product;
    double m_amount = 0;
    std::optional<qint64> m_walletBalance;
    int m_quantity = 1;
    bool m_isSubscription = false;
    QString m_planName;

    State m_state = SelectMethod;
    std::optional<QString> m_selectedMethod;
    QStringList m_paymentMethods;
    std::optional<QString> m_orderId;
    std::optional<QString> m_subscriptionId;
    std::optional<QString> m_paymentIntentId;
    std::optional<QString> m_publishableKey;
    std::optional<qint64> m_paymentId;
    std::optional<QString> m_redirectUrl;
    std::optional<QString> m_errorMessage;
    std::shared_ptr<Latch> m_orderCreation;
    bool m_isBusy = false;
    int m_cancelFailures = 0;
    bool m_completed = false;
    int m_pollCount = 0;
    int m_countdownSeconds = 0;
    std::optional<std::chrono::milliseconds> m_pollDeadline; // monotonic
    std::optional<QString> m_appliedPromoCode;
    std::optional<int> m_promoDiscount;
    std::optional<QString> m_promoError;
    QString m_promoText;
    bool m_isApplyingPromo = false;

    // The polling's run: a result of an earlier run is dropped.
    int m_pollGeneration = 0;
    // The check on its way, by number; none when no check runs.
    std::optional<int> m_checkInFlight;
    int m_nextCheck = 0;
    // The payment is paid but the order's confirmation was refused: the next
    // check confirms again.
    bool m_paymentSettled = false;
    bool m_started = false;
    bool m_closed = false;
    bool m_disposed = false;
};
