// Every C++ singleton of the app's QML modules is the one process-wide
// object, in C++ and in every QML engine. Qt 6.4 builds a singleton through
// its default constructor when it has one, before it looks at create(): a
// second object would then hold its own state (a sheet cache, tap times, the
// messenger's host) that C++ callers never see.
//
// The singletons are read from the modules' generated type descriptions, so
// a new singleton fails here until it is listed below.
#include "appicons.h"
#include "applocalizations.h"
#include "countrynames.h"
#include "networkmanager.h"
#include "apptheme.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "metrics/responsivelayout.h"
#include "pagelayout.h"
#include "sheets.h"
#include "tapguard.h"
#include "testmain.h"
#include "uihelpers.h"

#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <type_traits>

namespace tst_uisingletons_ns {

namespace {

template <typename... T>
constexpr bool kNoneDefaultConstructible = (!std::is_default_constructible_v<T> && ...);
static_assert(kNoneDefaultConstructible<AppIcons, AppTheme, Haptics, KorrinMessenger, PageLayout, ResponsiveMath,
                                        Sheets, TapGuard, UiHelpers, AppLocalizations, CountryNames, NetworkManager>,
              "a QML singleton with a default constructor gets a second instance in QML");

struct KnownSingleton
{
    const char *name;
    QObject *(*instance)();
};

const KnownSingleton kKnownSingletons[] = {
    {"AppIcons", [] { return static_cast<QObject *>(AppIcons::instance()); }},
    {"AppTheme", [] { return static_cast<QObject *>(AppTheme::instance()); }},
    {"Haptics", [] { return static_cast<QObject *>(Haptics::instance()); }},
    {"KorrinMessenger", [] { return static_cast<QObject *>(KorrinMessenger::instance()); }},
    {"PageLayout", [] { return static_cast<QObject *>(PageLayout::instance()); }},
    {"ResponsiveMath", [] { return static_cast<QObject *>(ResponsiveMath::instance()); }},
    {"Sheets", [] { return static_cast<QObject *>(Sheets::instance()); }},
    {"TapGuard", [] { return static_cast<QObject *>(TapGuard::instance()); }},
    {"UiHelpers", [] { return static_cast<QObject *>(UiHelpers::instance()); }},
    {"AppLocalizations", [] { return static_cast<QObject *>(AppLocalizations::instance()); }},
    {"CountryNames", [] { return static_cast<QObject *>(CountryNames::instance()); }},
    {"NetworkManager", [] { return static_cast<QObject *>(&NetworkManager::instance()); }},
};

// Names of the C++ singletons a module's type description lists.
QStringList singletonsIn(const QString &qmltypesFile)
{
    QFile file(qmltypesFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression name(QStringLiteral("\n        name: \"([^\"]+)\""));
    QStringList names;
    for (const QString &component : text.split(QStringLiteral("\n    Component {"))) {
        if (!component.contains(QLatin1String("\n        isSingleton: true")))
            continue;
        if (const auto match = name.match(component); match.hasMatch())
            names.append(match.captured(1));
    }
    return names;
}

} // namespace

class TestUiSingletons : public QObject
{
    Q_OBJECT
private slots:
    void everySingletonIsTheProcessWideObject_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("qmltypes");
        QTest::newRow("Lumvaren.Ui") << "Lumvaren.Ui" << LUMVAREN_UI_QMLTYPES;
        QTest::newRow("Lumvaren.Ui.Metrics") << "Lumvaren.Ui.Metrics" << LUMVAREN_UI_METRICS_QMLTYPES;
        QTest::newRow("Lumvaren.L10n") << "Lumvaren.L10n" << LUMVAREN_L10N_QMLTYPES;
        QTest::newRow("Lumvaren.Backend") << "Lumvaren.Backend" << LUMVAREN_BACKEND_QMLTYPES;
    }
    void everySingletonIsTheProcessWideObject()
    {
        QFETCH(QString, uri);
        QFETCH(QString, qmltypes);
        const QStringList names = singletonsIn(qmltypes);
        QVERIFY2(!names.isEmpty(), qPrintable("no singletons read from " + qmltypes));

        // Two engines, as the app and a test or a second window would have;
        // neither takes the objects with it when it goes.
        QList<QPointer<QObject>> seen;
        for (int round = 0; round < 2; ++round) {
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/"));
            for (const QString &name : names) {
                const auto known = std::find_if(std::begin(kKnownSingletons), std::end(kKnownSingletons),
                                                [&](const KnownSingleton &k) { return name == QLatin1String(k.name); });
                QVERIFY2(known != std::end(kKnownSingletons),
                         qPrintable(name + " is a singleton of " + uri + ": list it in this test"));
                QQmlComponent component(&engine);
                component.setData(QStringLiteral("import QtQml\nimport %1\nQtObject { property QtObject seen: %2 }")
                                      .arg(uri, name)
                                      .toUtf8(),
                                  QUrl(QStringLiteral("qrc:/singleton-check.qml")));
                std::unique_ptr<QObject> probe(component.create());
                QVERIFY2(probe, qPrintable(component.errorString()));
                QCOMPARE(probe->property("seen").value<QObject *>(), known->instance());
                seen.append(known->instance());
            }
        }
        for (const QPointer<QObject> &instance : seen)
            QVERIFY(instance);
    }
};

} // namespace tst_uisingletons_ns

LUMVAREN_TEST_MAIN(tst_uisingletons_ns::TestUiSingletons)
#include "tst_uisingletons.moc"
