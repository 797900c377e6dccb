import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Session
import Lumvaren.Shop

// The shop ("/shop"): the header with the notice bell and a refresh button,
// then the membership and bonus sections beside (from 980 wide) or above the
// plans. A plan card opens the checkout sheet; its buy button starts the
// purchase in ShopScreen, which asks a guest to register first.
Item {
    id: page
    objectName: "page-shop"

    property var entry: ({})
    readonly property alias screen: shop
    property bool firstFrameSeen: false
    // The checkout sheet while open.
    property var planSheet: null

    // The membership card and the bonus list are built beside this page;
    // they show here once they are part of the program.
    readonly property string membershipSectionUrl: "qrc:/Lumvaren/Shop/qml/MembershipSection.qml"
    readonly property string bonusSectionUrl: "qrc:/Lumvaren/Shop/qml/BonusSection.qml"

    ShopScreen {
        id: shop
        view: page
    }

    Connections {
        target: page.Window.window
        enabled: !page.firstFrameSeen
        function onFrameSwapped() {
            page.firstFrameSeen = true
            shop.onFirstFrame()
        }
    }

    Connections {
        target: shop
        function onPlanSheetRequested(product) { page.openPlanSheet(product) }
        function onReferralShareRequested(bonus) { page.openReferralShare(bonus) }
        function onRegisterPromptRequested() {
            const dialog = registerPrompt.createObject(page.T.Overlay.overlay || page)
            if (!dialog) {
                shop.answerRegisterPrompt(false)
                return
            }
            const screen = shop
            dialog.answered.connect(function(yes) {
                screen.answerRegisterPrompt(yes)
                dialog.destroy()
            })
            dialog.open()
        }
    }

    function openPlanSheet(product) {
        if (planSheet)
            return
        let popup = null
        const screen = shop
        popup = Sheets.showAppModalSheet(planSheetComponent, page, {
            contentProperties: {
                product: product,
                onPurchase: function(quantity) {
                    if (popup)
                        popup.pop(undefined)
                    screen.purchase(product, quantity)
                }
            }
        })
        planSheet = popup
        if (popup)
            popup.finished.connect(function() { page.planSheet = null })
    }

    // The shop's own stand-in for the share sheet of the share bonus card,
    // used only where no share hook is installed (the application installs
    // the referral share sheet).
    function openReferralShare(bonus) {
        return Sheets.showAppModalSheet(sharePlaceholderComponent, page, {
            contentProperties: {
                api: shop.api,
                bonus: bonus || ({}),
                shareFlagHolder: shop
            }
        })
    }

    Component {
        id: sharePlaceholderComponent
        ReferralSharePlaceholder {}
    }
    Component {
        id: planSheetComponent
        PlanPurchaseSheet {}
    }
    Component {
        id: registerPrompt
        RegisterPromptDialog {}
    }

    Loader {
        anchors.fill: parent
        active: !shop.hasApi
        sourceComponent: BrandedScaffold {
            LoadingSpinner { anchors.centerIn: parent; size: 48; strokeWidth: 3.5 }
        }
    }

    ResponsiveRefreshPage {
        id: body
        objectName: "shop-body"
        anchors.fill: parent
        visible: shop.hasApi
        spacing: 16
        refreshOperation: function() { shop.pullToRefresh() }

        PageHeader {
            objectName: "shop-header"
            width: parent.width
            title: AppLocalizations.shop
            NoticeBellButton {
                NoticeBell { id: noticeBell }
                signedIn: noticeBell.signedIn
                count: noticeBell.count
                onOpenRequested: path => shop.openPage(path)
            }
            AbstractButton {
                id: refreshButton
                objectName: "shop-refresh"
                implicitWidth: 40
                implicitHeight: 40
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: AppLocalizations.refresh
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.refresh
                onClicked: shop.pullToRefresh()
                Keys.onReturnPressed: clicked()
                background: Rectangle {
                    radius: width / 2
                    color: refreshButton.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
                    FocusRing { visible: refreshButton.visualFocus }
                }
                contentItem: AppIcon { glyph: AppIcons.refresh; size: 20; color: AppTheme.onSurface }
            }
        }

        ResponsiveSidebarLayout {
            id: sections
            width: parent.width
            sideTop: membershipSection
            sideBottom: bonusSection
            main: productSection
        }
    }

    // ---- membership (slot) --------------------------------------------------
    Column {
        id: membershipSection
        objectName: "shop-membership-section"
        width: parent ? parent.width : 0
        Loader {
            objectName: "shop-membership-slot"
            width: parent.width
            source: shop.sectionSource(page.membershipSectionUrl)
            onLoaded: {
                if (item.hasOwnProperty("api"))
                    item.api = Qt.binding(function() { return shop.api })
                if (item.renewRequested) item.renewRequested.connect(shop.renewMembership)
                if (item.upgradeRequested) item.upgradeRequested.connect(shop.renewMembership)
                if (item.loginRequested) item.loginRequested.connect(function() { shop.openPage("/login") })
            }
        }
    }

    // ---- bonuses (slot) --------------------------------------------------------
    ShopSection {
        id: bonusSection
        objectName: "shop-bonus-section"
        keyPrefix: "shop-bonus-section"
        width: parent ? parent.width : 0
        title: AppLocalizations.bonus
        expanded: shop.bonusSectionExpanded
        onToggled: shop.bonusSectionExpanded = !shop.bonusSectionExpanded
        content: Component {
            Loader {
                objectName: "shop-bonus-slot"
                source: shop.sectionSource(page.bonusSectionUrl)
                onLoaded: {
                    if (item.hasOwnProperty("api"))
                        item.api = Qt.binding(function() { return shop.api })
                    if (item.claimRequested) item.claimRequested.connect(shop.claimBonus)
                    if (item.registerRequested) item.registerRequested.connect(function() { shop.openPage("/register") })
                    if (item.loginRequested) item.loginRequested.connect(function() { shop.openPage("/login") })
                    if (item.shareRequested) item.shareRequested.connect(function(bonus) { shop.openReferralShare(bonus || ({})) })
                }
            }
        }
    }

    // ---- products --------------------------------------------------------------
    ShopSection {
        id: productSection
        objectName: "shop-product-section"
        keyPrefix: "shop-product-section"
        width: parent ? parent.width : 0
        title: AppLocalizations.chooseMembershipPackage
        expanded: shop.productSectionExpanded
        onToggled: shop.productSectionExpanded = !shop.productSectionExpanded
        content: Component {
            Item {
                implicitHeight: shop.isLoading ? loadingCard.implicitHeight
                              : shop.productCards.length > 0 ? grid.implicitHeight : emptyCard.implicitHeight
                SurfaceCard {
                    id: loadingCard
                    objectName: "shop-products-loading"
                    width: parent.width
                    visible: shop.isLoading
                    LoadingSpinner { anchors.horizontalCenter: parent.horizontalCenter }
                }
                SurfaceCard {
                    id: emptyCard
                    objectName: "shop-products-empty"
                    width: parent.width
                    visible: !shop.isLoading && shop.productCards.length === 0
                    Text {
                        width: parent.width
                        text: AppLocalizations.noProductsAvailable
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: 14
                    }
                }
                ProductGrid {
                    id: grid
                    width: parent.width
                    visible: !shop.isLoading && shop.productCards.length > 0
                    model: shop.productCards
                    delegate: ProductCard {
                        required property var modelData
                        objectName: "shop-product-" + modelData.id
                        title: modelData.title
                        subtitle: modelData.periodText
                        badge: modelData.badgeText
                        priceLines: modelData.priceLines
                        buttonLabel: AppLocalizations.purchase
                        onTapped: shop.onProductTap(modelData.id)
                    }
                }
            }
        }
    }
}
