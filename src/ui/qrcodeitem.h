#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

class QPainter;

// A QR code of `text`, as large as the item's smaller side allows, on a
// white box. By default: error correction level M, a quiet zone of four
// modules and square black modules (the payment sheet's look). The referral
// poster asks for level H, no quiet zone, and round modules and eyes in its
// brand colour. A text too long for any code leaves the box blank and says
// so once through imageGenerationFailed(); an empty text is simply blank.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The text encoded.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// Modules per side, quiet zone left out; 0 when the text did not encode.
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)
    /// The error-correction level.
    Q_PROPERTY(Level level READ level WRITE setLevel NOTIFY styleChanged)
    /// Four white modules around the code.
    Q_PROPERTY(bool quietZone READ quietZone WRITE setQuietZone NOTIFY styleChanged)
    /// Data modules drawn as dots instead of squares.
    Q_PROPERTY(bool circleModules READ circleModules WRITE setCircleModules NOTIFY styleChanged)
    /// The three finder eyes drawn as rings around a disc.
    Q_PROPERTY(bool circleEyes READ circleEyes WRITE setCircleEyes NOTIFY styleChanged)
    /// The colour of the dark modules.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
    /// The text is not empty but no code holds it.
    Q_PROPERTY(bool failed READ failed NOTIFY textChanged)
public:
    static constexpr int kQuietZone = 4;

    enum Level { LevelL, LevelM, LevelQ, LevelH };
    Q_ENUM(Level)

    // The modules of a text, row by row (true: dark); empty when it does not
    // encode (too long).
    struct Matrix
    {
        int size = 0;
        QVector<bool> modules;
        bool dark(int x, int y) const { return modules.at(y * size + x); }
    };
    static Matrix encode(const QString &text, Level level = LevelM);

    struct Style
    {
        bool quietZone = true;
        bool circleModules = false;
        bool circleEyes = false;
        QColor color = Qt::black;
    };
    // Where the modules of `matrix` go in a square of side `side` at
    // `topLeft` (quiet zone included when the style asks for it): the
    // rectangle of module (0, 0) to the far corner. Whole pixels per module
    // when `snap`, so the edges stay sharp on screen.
    static QRectF moduleArea(const QPointF &topLeft, qreal side, const Matrix &matrix, const Style &style, bool snap);
    // Draws `matrix` in the square `box` on white.
    static void paintCode(QPainter *painter, const QRectF &box, const Matrix &matrix, const Style &style,
                          bool snap = true);

    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int moduleCount() const { return m_matrix.size; }
    Level level() const { return m_level; }
    void setLevel(Level level);
    bool quietZone() const { return m_style.quietZone; }
    void setQuietZone(bool on);
    bool circleModules() const { return m_style.circleModules; }
    void setCircleModules(bool on);
    bool circleEyes() const { return m_style.circleEyes; }
    void setCircleEyes(bool on);
    QColor color() const { return m_style.color; }
    void setColor(const QColor &color);
    bool failed() const { return !m_text.isEmpty() && m_matrix.size == 0; }

    void paint(QPainter *painter) override;

signals:
    void textChanged();
    void styleChanged();
    // The text is too long for a code.
    void imageGenerationFailed();

private:
    void reencode(bool wasFailed);

    QString m_text;
    Level m_level = LevelM;
    Style m_style;
    Matrix m_matrix;
};
