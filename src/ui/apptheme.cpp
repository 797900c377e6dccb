/*
 * Holds the light and dark colour values and the blending helpers behind them. The colour getters
 * store nothing: each works out its value from the dark flag when called, so flipping the flag and
 * emitting one signal is enough to make QML bindings read them again. C++ and QML share a single
 * object, since the QML factory hands out the same instance.
 */
#include "apptheme.h"

#include <QQmlEngine>

#include <algorithm>

AppTheme *AppTheme::instance()
{
    static AppTheme *theme = [] {
        auto *t = new AppTheme(nullptr);
        // Without this the QML engine could delete the object while C++ callers still hold it.
        QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
        return t;
    }();
    return theme;
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    return instance();
}

void AppTheme::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit changed();
}

QColor AppTheme::primary() const { return QColor(m_dark ? 0x78B9FF : 0x176BD1); }
QColor AppTheme::onPrimary() const { return QColor(m_dark ? 0x002F65 : 0xFFFFFF); }
QColor AppTheme::primaryContainer() const { return QColor(m_dark ? 0x164B8E : 0xDCEBFF); }
QColor AppTheme::onPrimaryContainer() const { return QColor(m_dark ? 0xD8E9FF : 0x071A35); }
QColor AppTheme::secondary() const { return QColor(m_dark ? 0x53D7CF : 0x0AA59F); }
QColor AppTheme::onSecondary() const { return QColor(m_dark ? 0x003735 : 0xFFFFFF); }
QColor AppTheme::secondaryContainer() const { return QColor(m_dark ? 0x11504E : 0xDDF6F4); }
QColor AppTheme::onSecondaryContainer() const { return QColor(m_dark ? 0xD8F7F4 : 0x071A35); }
QColor AppTheme::error() const { return QColor(m_dark ? 0xFFB4AB : 0xC43D4F); }
QColor AppTheme::onError() const { return QColor(m_dark ? 0x000000 : 0xFFFFFF); }
QColor AppTheme::surface() const { return QColor(m_dark ? 0x0C1B32 : 0xFBFDFF); }
QColor AppTheme::onSurface() const { return QColor(m_dark ? 0xEAF2FF : 0x0B1F3A); }
// Blended into an opaque colour rather than left translucent: in the light scheme red is 251 + (11
// - 251) * 0.72, about 78.
QColor AppTheme::onSurfaceVariant() const { return over(onSurface(), 0.72, surface()); }
QColor AppTheme::outline() const { return QColor(m_dark ? 0x7D91AC : 0x839CB9); }

QColor AppTheme::alpha(const QColor &color, double opacity)
{
    QColor c = color;
    // Replaces the alpha already there, so a half-opaque colour at 0.5 stays at 0.5, not 0.25.
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor AppTheme::mix(const QColor &from, const QColor &to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const auto lerp = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

QColor AppTheme::over(const QColor &color, double opacity, const QColor &background)
{
    // Both colours drop their own alpha first, so mix() gives an opaque result.
    QColor opaque = color;
    opaque.setAlphaF(1.0f);
    QColor base = background;
    base.setAlphaF(1.0f);
    return mix(base, opaque, opacity);
}

#include "moc_apptheme.cpp"
