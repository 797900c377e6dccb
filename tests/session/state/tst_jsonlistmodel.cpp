// The list model the session state hands to QML: one role per key in the
// order keys first appear, the whole row as modelData, and roles that never
// go away when a later list lacks a key.
#include "jsonlistmodel.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace tst_jsonlistmodel_ns {

class TestJsonListModel : public QObject
{
    Q_OBJECT

    static QByteArrayList roles(const JsonListModel &model)
    {
        const auto names = model.roleNames();
        QList<int> ids = names.keys();
        std::sort(ids.begin(), ids.end());
        QByteArrayList out;
        for (int id : ids)
            out << names.value(id);
        return out;
    }

    static QVariant value(const JsonListModel &model, int row, const QByteArray &role)
    {
        return model.data(model.index(row), model.roleNames().key(role, -1));
    }

private slots:
    void rolesFollowTheKeys()
    {
        JsonListModel model;
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&model, &JsonListModel::countChanged);
        model.setList(Json::array({Json{{"id", "us"}, {"premium", true}},
                                   Json{{"id", "jp"}, {"name", "Tokyo, JP"}, {"ping", 12}}}));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.count(), 2);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(counts.count(), 1);
        QCOMPARE(roles(model), (QByteArrayList{"modelData", "id", "premium", "name", "ping"}));
        QCOMPARE(value(model, 0, "premium"), QVariant(true));
        QCOMPARE(value(model, 1, "ping").toInt(), 12);
        QVERIFY(!value(model, 0, "name").isValid()); // a key the row lacks
        QCOMPARE(value(model, 1, "modelData").toMap().value(QStringLiteral("name")), QVariant(QStringLiteral("Tokyo, JP")));
        QCOMPARE(model.get(1).value(QStringLiteral("id")), QVariant(QStringLiteral("jp")));

        // A shorter list with other keys: the roles stay, new ones join.
        model.setList(Json::array({Json{{"zone", "de"}}}));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(counts.count(), 2);
        QCOMPARE(roles(model), (QByteArrayList{"modelData", "id", "premium", "name", "ping", "zone"}));
        QCOMPARE(value(model, 0, "zone"), QVariant(QStringLiteral("de")));
    }

    void outOfRangeAndNonListsReadEmpty()
    {
        JsonListModel model;
        model.setList(Json::array({Json{{"id", "a"}}, Json(3)}));
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.get(2).isEmpty());
        QVERIFY(model.get(-1).isEmpty());
        QVERIFY(!model.data(model.index(5), Qt::UserRole + 2).isValid());
        QVERIFY(!value(model, 1, "id").isValid()); // a row that is no object
        QSignalSpy counts(&model, &JsonListModel::countChanged);
        model.setList(Json::object({{"id", "a"}}));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(counts.count(), 1);
    }
};

} // namespace tst_jsonlistmodel_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_jsonlistmodel_ns::TestJsonListModel)
#include "tst_jsonlistmodel.moc"
