#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QQuickWindow>

class QQmlEngine;
class QJSEngine;

// Window classes by width. The order of DeviceType matters to pageGutter.
enum class DeviceType { mobile, tablet, desktop };
enum class ScreenSize { compact, small, medium, large, xlarge, xxlarge };
enum class ScreenOrientation { portrait, landscape };

QString toString(DeviceType type);  // "DeviceType.mobile"
QString toString(ScreenSize size);  // "ScreenSize.compact"

// Left, top, right and bottom insets in logical pixels.
struct EdgeInsets
{
    Q_GADGET
    QML_VALUE_TYPE(edgeInsets)
    /// Inset on the left, in pixels.
    Q_PROPERTY(double left MEMBER left)
    /// Inset at the top, in pixels.
    Q_PROPERTY(double top MEMBER top)
    /// Inset on the right, in pixels.
    Q_PROPERTY(double right MEMBER right)
    /// Inset at the bottom, in pixels.
    Q_PROPERTY(double bottom MEMBER bottom)
public:
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    bool operator==(const EdgeInsets &) const = default;
};

// The window classes, scale factors and sizing helpers for one window size.
// Every length a screen draws passes through one of the helpers: a design
// value (drawn for the design size of the device type) goes in, the value
// for the current window comes out.
struct ResponsiveMetrics
{
    Q_GADGET
    QML_VALUE_TYPE(responsiveMetrics)
    /// The window width the metrics were computed for.
    Q_PROPERTY(double width MEMBER width)
    /// The window height the metrics were computed for.
    Q_PROPERTY(double height MEMBER height)
    /// The platform's text scale factor.
    Q_PROPERTY(double textScale MEMBER textScale)
    /// The window is wider than tall.
    Q_PROPERTY(bool isLandscape READ isLandscape)
    /// The device class by width: 0 mobile, 1 tablet, 2 desktop.
    Q_PROPERTY(int deviceType READ deviceTypeIndex)
    /// The width class: 0 compact, 1 small, 2 medium, 3 large, 4 xlarge, 5 xxlarge.
    Q_PROPERTY(int screenSize READ screenSizeIndex)
    /// The device class by name ("mobile", "tablet", "desktop").
    Q_PROPERTY(QString deviceTypeName READ deviceTypeName)
    /// The width class by name ("compact" ... "xxlarge").
    Q_PROPERTY(QString screenSizeName READ screenSizeName)
    /// The device class is mobile.
    Q_PROPERTY(bool isMobile READ isMobile)
    /// The device class is tablet.
    Q_PROPERTY(bool isTablet READ isTablet)
    /// The device class is desktop.
    Q_PROPERTY(bool isDesktop READ isDesktop)
    /// The width over the design width.
    Q_PROPERTY(double widthScale MEMBER widthScale)
    /// The height over the design height.
    Q_PROPERTY(double heightScale MEMBER heightScale)
    /// The factor sizes are scaled by, clamped per device class.
    Q_PROPERTY(double scale MEMBER scale)
    /// One hundredth of the shorter side.
    Q_PROPERTY(double unit MEMBER unit)
public:
    double width = 0;
    double height = 0;
    double textScale = 1.0;
    ScreenOrientation orientation = ScreenOrientation::portrait;
    DeviceType deviceType = DeviceType::mobile;
    ScreenSize screenSize = ScreenSize::compact;
    double widthScale = 0;
    double heightScale = 0;
    double scale = 1.0;
    double unit = 0;

    static ResponsiveMetrics compute(double width, double height, double textScale = 1.0);
    static ScreenOrientation orientationOf(double width, double height);
    static DeviceType deviceTypeOf(double width);
    static ScreenSize screenSizeOf(double width);

    bool isLandscape() const { return orientation == ScreenOrientation::landscape; }
    bool isMobile() const { return deviceType == DeviceType::mobile; }
    bool isTablet() const { return deviceType == DeviceType::tablet; }
    bool isDesktop() const { return deviceType == DeviceType::desktop; }
    bool isLandscapePhone() const { return isMobile() && isLandscape(); }
    int deviceTypeIndex() const { return static_cast<int>(deviceType); }
    int screenSizeIndex() const { return static_cast<int>(screenSize); }
    QString deviceTypeName() const { return toString(deviceType); }
    QString screenSizeName() const { return toString(screenSize); }

    Q_INVOKABLE double scaled(double x) const;
    Q_INVOKABLE double scaledFont(double x) const;
    Q_INVOKABLE double smallFont() const { return scaledFont(12); }
    Q_INVOKABLE double bodyFont() const { return scaledFont(14); }
    Q_INVOKABLE double textScaledFont(double x, double max) const;
    Q_INVOKABLE double scaledIcon(double x) const;
    Q_INVOKABLE EdgeInsets scaledSymmetricPadding(double horizontal = 0, double vertical = 0) const;
    Q_INVOKABLE EdgeInsets scaledAllPadding(double x) const;
    Q_INVOKABLE EdgeInsets scaledOnlyPadding(double left = 0, double top = 0, double right = 0,
                                             double bottom = 0) const;
    // Circular corners of this radius on all four corners.
    Q_INVOKABLE double scaledRadius(double x) const { return scaled(x); }
    // The side margin of a page: scaled(value), or the device default.
    Q_INVOKABLE double pageGutter() const;
    Q_INVOKABLE double pageGutter(double value) const { return scaled(value); }
    // Keeps form content 480 wide and centred on wide windows.
    Q_INVOKABLE EdgeInsets centeredFormPadding() const;
};

// QML's access to the metrics arithmetic and to the window an item sits in.
// The ResponsiveLayout singleton (QML) binds these to the window size.
class ResponsiveMath : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // No default constructor: QML then takes the process-wide instance from
    // create() instead of making one of its own.
    explicit ResponsiveMath(QObject *parent) : QObject(parent) {}
    static ResponsiveMath *instance();
    static ResponsiveMath *create(QQmlEngine *, QJSEngine *) { return instance(); }

    Q_INVOKABLE ResponsiveMetrics compute(double width, double height, double textScale) const
    {
        return ResponsiveMetrics::compute(width, height, textScale);
    }
    // The window that holds `context` (an item, or a window itself); null when
    // the item is not shown in a window.
    Q_INVOKABLE QQuickWindow *windowOf(QObject *context) const;
};
