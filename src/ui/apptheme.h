#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The colour scheme every component draws with, light or dark, and the few
// colour operations the components need (alpha, blending). The application
// root switches `dark` from the user's theme setting.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Whether the dark scheme is in use.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    /// The brand colour (the colour roles of the scheme follow).
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    /// Text and icons on the primary colour.
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    /// Fills that carry the primary colour, softer.
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    /// Text and icons on the primary container.
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    /// The accent colour.
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    /// Text and icons on the accent colour.
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    /// Fills that carry the accent colour, softer.
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    /// Text and icons on the secondary container.
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    /// The scheme has no tertiary role: this is the secondary colour.
    Q_PROPERTY(QColor tertiary READ secondary NOTIFY changed)
    /// Errors and destructive actions.
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    /// Text and icons on the error colour.
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    /// Cards, sheets and pages.
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    /// Text and icons on the surface.
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    /// Secondary text on the surface (labels, hints).
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    /// Borders and dividers.
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    /// Page background behind scaffolds: the surface colour.
    Q_PROPERTY(QColor scaffoldBackground READ surface NOTIFY changed)
    /// Point size of small body text (the sizes are before responsive scaling).
    Q_PROPERTY(double bodySmallSize READ bodySmallSize CONSTANT)
    /// Point size of body text.
    Q_PROPERTY(double bodyMediumSize READ bodyMediumSize CONSTANT)
    /// Point size of medium titles.
    Q_PROPERTY(double titleMediumSize READ titleMediumSize CONSTANT)
    /// Point size of large titles.
    Q_PROPERTY(double titleLargeSize READ titleLargeSize CONSTANT)
public:
    // No default constructor: QML then takes the process-wide instance from
    // create() instead of making one of its own.
    explicit AppTheme(QObject *parent) : QObject(parent) {}

    static AppTheme *instance();
    static AppTheme *create(QQmlEngine *, QJSEngine *);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    QColor primary() const;
    QColor onPrimary() const;
    QColor primaryContainer() const;
    QColor onPrimaryContainer() const;
    QColor secondary() const;
    QColor onSecondary() const;
    QColor secondaryContainer() const;
    QColor onSecondaryContainer() const;
    QColor error() const;
    QColor onError() const;
    QColor surface() const;
    QColor onSurface() const;
    QColor onSurfaceVariant() const;
    QColor outline() const;

    double bodySmallSize() const { return 12; }
    double bodyMediumSize() const { return 14; }
    double titleMediumSize() const { return 16; }
    double titleLargeSize() const { return 22; }

    // `color` with its alpha replaced by `opacity` (0..1).
    Q_INVOKABLE static QColor alpha(const QColor &color, double opacity);
    // `from` moved towards `to` by t (0..1), alpha included.
    Q_INVOKABLE static QColor mix(const QColor &from, const QColor &to, double t);
    // `color` at `opacity` laid over the opaque `background`.
    Q_INVOKABLE static QColor over(const QColor &color, double opacity, const QColor &background);

signals:
    void changed();

private:
    bool m_dark = false;
};
