#pragma once

#include <QQuickPaintedItem>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

// A QR code of `text`, drawn dark on light with a quiet zone of four
// modules, as large as the item's smaller side allows. Error correction
// level M; an empty text (which QR cannot hold) leaves the white box blank.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The text encoded.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// Modules per side, quiet zone left out; 0 when the text did not encode.
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)
public:
    static constexpr int kQuietZone = 4;

    // The modules of `text`, row by row (true: dark); empty when it does not
    // encode (too long).
    struct Matrix
    {
        int size = 0;
        QVector<bool> modules;
        bool dark(int x, int y) const { return modules.at(y * size + x); }
    };
    static Matrix encode(const QString &text);

    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int moduleCount() const { return m_matrix.size; }
    void paint(QPainter *painter) override;

signals:
    void textChanged();

private:
    QString m_text;
    Matrix m_matrix;
};
