// The QR code item: the payment sheet's look stays as it was (square black
// modules inside a four-module quiet zone), the poster's options (level H,
// no quiet zone, round modules in a colour) draw every module where the
// encoder puts it, a text too long for any code says so once, and the
// opener hands on only https addresses.
#include "qrcodeitem.h"
#include "testmain.h"
#include "urlopener.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace tst_qrcodeitem_ns {

namespace {

QImage draw(const QrCodeItem::Matrix &matrix, const QrCodeItem::Style &style, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    QPainter painter(&image);
    QrCodeItem::paintCode(&painter, QRectF(0, 0, side, side), matrix, style, true);
    return image;
}

bool isDark(QRgb pixel)
{
    return qGray(pixel) < 128;
}

} // namespace

class TestQrCodeItem : public QObject
{
    Q_OBJECT

private slots:
    // Each style puts each module where the encoder says, sampled at its
    // centre; the default keeps its quiet zone white and its modules square
    // (a dark module's corner is dark), the poster's leaves no border and
    // rounds them (the corner stays white).
    void modulesLandWhereTheEncoderPutsThem_data()
    {
        QTest::addColumn<bool>("poster");
        QTest::newRow("payment sheet") << false;
        QTest::newRow("poster") << true;
    }
    void modulesLandWhereTheEncoderPutsThem()
    {
        QFETCH(bool, poster);
        const QString text = QStringLiteral("https://go.lumvaren.test/13011903/REF1");
        const QrCodeItem::Matrix matrix = QrCodeItem::encode(text, poster ? QrCodeItem::LevelH : QrCodeItem::LevelM);
        QVERIFY(matrix.size > 0);
        QrCodeItem::Style style;
        if (poster) {
            style.quietZone = false;
            style.circleModules = true;
            style.color = QColor(0x13, 0x79, 0x5B);
        }
        const int border = poster ? 0 : QrCodeItem::kQuietZone;
        const int unit = 10;
        const int side = unit * (matrix.size + 2 * border);
        const QImage image = draw(matrix, style, side);
        int wrong = 0;
        for (int y = 0; y < matrix.size; ++y) {
            for (int x = 0; x < matrix.size; ++x) {
                const QPoint centre((border + x) * unit + unit / 2, (border + y) * unit + unit / 2);
                if (isDark(image.pixel(centre)) != matrix.dark(x, y))
                    ++wrong;
            }
        }
        QCOMPARE(wrong, 0);
        // Module (0, 0) is the finder's dark corner.
        QVERIFY(matrix.dark(0, 0));
        const QPoint corner(border * unit, border * unit);
        QCOMPARE(isDark(image.pixel(corner)), !poster);
        if (!poster) {
            for (int i = 0; i < border * unit; ++i)
                QVERIFY(!isDark(image.pixel(i, side / 2)));
            QCOMPARE(QColor(image.pixel(corner)), QColor(Qt::black));
        } else {
            QCOMPARE(QColor(image.pixel(unit / 2, unit / 2)), style.color);
        }
    }

    // Level H carries more redundancy: for the same text its code is larger
    // than level M's, or at least different.
    void levelHIsAskedOfTheEncoder()
    {
        const QString text = QStringLiteral("https://www.lumvaren.test/r/REF1");
        const QrCodeItem::Matrix m = QrCodeItem::encode(text, QrCodeItem::LevelM);
        const QrCodeItem::Matrix h = QrCodeItem::encode(text, QrCodeItem::LevelH);
        QVERIFY(h.size > m.size);
        QrCodeItem item;
        item.setLevel(QrCodeItem::LevelH);
        item.setText(text);
        QCOMPARE(item.moduleCount(), h.size);
    }

    void tooLongForACodeFailsOnce()
    {
        QrCodeItem item;
        item.setLevel(QrCodeItem::LevelH);
        QSignalSpy failed(&item, &QrCodeItem::imageGenerationFailed);
        item.setText(QString(4000, u'x'));
        QCOMPARE(failed.count(), 1);
        QVERIFY(item.failed());
        QCOMPARE(item.moduleCount(), 0);
        item.setText(QString(4001, u'x'));
        QCOMPARE(failed.count(), 1); // still failing: not told again
        item.setText(QString());
        QVERIFY(!item.failed()); // empty is blank, not a failure
        item.setText(QStringLiteral("ok"));
        QVERIFY(!item.failed());
        QVERIFY(item.moduleCount() > 0);
    }

    void openerTakesOnlyHttps_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://wa.me/?text=a%20b" << true;
        QTest::newRow("http") << "http://wa.me/?text=a" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("app scheme") << "weixin://dl/moments?text=a" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("user info") << "https://user@wa.me/" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
    }
    void openerTakesOnlyHttps()
    {
        QFETCH(QString, address);
        QFETCH(bool, openable);
        QCOMPARE(UrlOpener::isOpenable(QUrl(address)), openable);
        // The system's opener refuses the same addresses before asking the
        // desktop; a refused address is never handed on, so this runs
        // nothing for the refused rows and is not called for the others.
        if (!openable) {
            QVERIFY(!UrlOpener::system()->canOpen(QUrl(address)));
            QVERIFY(!UrlOpener::system()->open(QUrl(address)));
        }
    }
};

} // namespace tst_qrcodeitem_ns

LUMVAREN_TEST_MAIN(tst_qrcodeitem_ns::TestQrCodeItem)
#include "tst_qrcodeitem.moc"
