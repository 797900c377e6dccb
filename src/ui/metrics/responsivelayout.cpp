/*
 * Turns a window size into size classes and scale factors, then scales design values with them.
 * compute() picks the device class by width, compares the window with that class's design size and
 * stores the clamped ratio in scale. The sizing helpers read only those stored fields, so a new
 * window size needs a new compute(). ResponsiveMath is the shared object through which QML reaches
 * this.
 */
#include "responsivelayout.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace {

constexpr double kTabletMinWidth = 600;
constexpr double kDesktopMinWidth = 1200;
constexpr double kFormWidth = 480;

struct DesignSize
{
    double width;
    double height;
};

DesignSize designSizeOf(DeviceType type, ScreenOrientation orientation)
{
    const bool landscape = orientation == ScreenOrientation::landscape;
    switch (type) {
    case DeviceType::mobile:
        return landscape ? DesignSize{844, 390} : DesignSize{390, 844};
    case DeviceType::tablet:
        return landscape ? DesignSize{1194, 834} : DesignSize{834, 1194};
    case DeviceType::desktop:
        break;
    }
    // Desktop has one design size for both orientations.
    return {1440, 900};
}

} // namespace

QString toString(DeviceType type)
{
    static const char *names[] = {"mobile", "tablet", "desktop"};
    return QStringLiteral("DeviceType.") + QLatin1String(names[static_cast<int>(type)]);
}

QString toString(ScreenSize size)
{
    static const char *names[] = {"compact", "small", "medium", "large", "xlarge", "xxlarge"};
    return QStringLiteral("ScreenSize.") + QLatin1String(names[static_cast<int>(size)]);
}

ScreenOrientation ResponsiveMetrics::orientationOf(double width, double height)
{
    // A square window counts as portrait.
    return width > height ? ScreenOrientation::landscape : ScreenOrientation::portrait;
}

DeviceType ResponsiveMetrics::deviceTypeOf(double width)
{
    if (width < kTabletMinWidth)
        return DeviceType::mobile;
    if (width < kDesktopMinWidth)
        return DeviceType::tablet;
    return DeviceType::desktop;
}

// The limits at 600 and 1200 match those of deviceTypeOf(), so compact to medium are mobile, large
// and xlarge are tablet, and xxlarge is desktop.
ScreenSize ResponsiveMetrics::screenSizeOf(double width)
{
    if (width < 360)
        return ScreenSize::compact;
    if (width < 412)
        return ScreenSize::small;
    if (width < 600)
        return ScreenSize::medium;
    if (width < 840)
        return ScreenSize::large;
    if (width < 1200)
        return ScreenSize::xlarge;
    return ScreenSize::xxlarge;
}

ResponsiveMetrics ResponsiveMetrics::compute(double width, double height, double textScale)
{
    ResponsiveMetrics m;
    m.width = width;
    m.height = height;
    m.orientation = orientationOf(width, height);
    m.textScale = textScale;
    m.deviceType = deviceTypeOf(width);
    m.screenSize = screenSizeOf(width);

    // Needs the class and orientation set above. The class goes by width alone: 844x390 is a
    // tablet measured against 1194x834, with ratios 0.71 and 0.47, and its scale is raised to 0.9.
    const DesignSize design = designSizeOf(m.deviceType, m.orientation);
    m.widthScale = width / design.width;
    m.heightScale = height / design.height;
    switch (m.deviceType) {
    case DeviceType::mobile:
        m.scale = std::clamp(std::min(m.widthScale, m.heightScale), 0.85, 1.3);
        break;
    case DeviceType::tablet:
        m.scale = std::clamp(std::min(m.widthScale, m.heightScale), 0.9, 1.5);
        break;
    case DeviceType::desktop:
        // Height is ignored here, so a low, wide desktop window keeps its size: 1920x600 gives
        // 1.33.
        m.scale = std::clamp(m.widthScale, 0.8, 2.0);
        break;
    }
    m.unit = std::min(width, height) / 100;
    return m;
}

double ResponsiveMetrics::scaled(double x) const
{
    // Unlike scale this has no upper limit: at a width of 3600 a value of 10 becomes 25, while
    // scale stops at 2.0.
    if (isDesktop())
        return x * width / 1440; // the unclamped width ratio
    if (isLandscapePhone())
        return x * scale * 0.9;
    return x * scale;
}

double ResponsiveMetrics::scaledFont(double x) const
{
    double factor = scale;
    if (isDesktop())
        factor = scale * 1.1;
    else if (isMobile())
        factor = std::clamp(width / 390, 0.85, 1.0);
    // Expects x not to be negative, as the bounds would swap and std::clamp needs them in order.
    // With x = 14, a 390 wide phone and textScale 1.5, size is 14 and the result 11.2, which the
    // toolkit draws at 16.8, or 1.2 times 14.
    const double size = std::clamp(factor * x, 0.8 * x, 1.2 * x);
    // The toolkit scales text by textScale afterwards; cap the result at 1.2x.
    return textScale > 1.2 ? size * 1.2 / textScale : size;
}

double ResponsiveMetrics::textScaledFont(double x, double max) const
{
    if (isDesktop())
        return scaledFont(x);
    // A text scale below 1 does not shrink the font, and a max below 1 counts as 1, which keeps
    // the clamp bounds in order.
    return scaledFont(x) * std::clamp(textScale, 1.0, std::max(1.0, max));
}

double ResponsiveMetrics::scaledIcon(double x) const
{
    double a = scale;
    if (screenSize == ScreenSize::compact)
        a = scale * 0.85;
    else if (screenSize == ScreenSize::small)
        a = scale * 0.9;
    if (isLandscapePhone())
        a *= 0.85;
    // A 320x568 window has scale 0.85 and is compact, so a 24 icon gets 24 * 0.7225 = 17.3, just
    // above the lower bound of 16.8.
    const double lower = (isDesktop() ? 0.8 : 0.7) * x;
    const double upper = (isDesktop() ? 1.5 : 1.2) * x;
    return std::clamp(a * x, lower, upper);
}

EdgeInsets ResponsiveMetrics::scaledSymmetricPadding(double horizontal, double vertical) const
{
    double h = scaled(horizontal);
    double v = scaled(vertical);
    if (isLandscapePhone()) {
        h *= 0.9;
        v *= 0.7;
    }
    // Desktop padding does not fall below its design value: at a width of 1200, 24 scales to 20
    // and is raised to 24.
    if (isDesktop()) {
        h = std::max(h, horizontal);
        v = std::max(v, vertical);
    }
    return {h, v, h, v};
}

EdgeInsets ResponsiveMetrics::scaledAllPadding(double x) const
{
    double a = scaled(x);
    if (isDesktop())
        a = std::max(a, x);
    else if (isLandscapePhone())
        a *= 0.8;
    return {a, a, a, a};
}

EdgeInsets ResponsiveMetrics::scaledOnlyPadding(double left, double top, double right, double bottom) const
{
    return {scaled(left), scaled(top), scaled(right), scaled(bottom)};
}

// unit comes from the shorter side, so a 390x844 phone gets 4 * 3.9 = 15.6.
double ResponsiveMetrics::pageGutter() const
{
    switch (deviceType) {
    case DeviceType::mobile:
        return 4 * unit;
    case DeviceType::tablet:
        return 5 * unit;
    case DeviceType::desktop:
        break;
    }
    return 24;
}

EdgeInsets ResponsiveMetrics::centeredFormPadding() const
{
    // At a width of 1000 each side gets (1000 - 480) / 2 = 260; on a 390x844 phone that term is
    // negative and the scaled 24 wins.
    const double h = std::max(scaledSymmetricPadding(24).left, (width - kFormWidth) / 2);
    return {h, 0, h, 0};
}

ResponsiveMath *ResponsiveMath::instance()
{
    static ResponsiveMath *math = [] {
        auto *m = new ResponsiveMath(nullptr);
        QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
        return m;
    }();
    return math;
}

// A null context fails both casts and gives null.
QQuickWindow *ResponsiveMath::windowOf(QObject *context) const
{
    if (auto *window = qobject_cast<QQuickWindow *>(context))
        return window;
    if (auto *item = qobject_cast<QQuickItem *>(context))
        return item->window();
    return nullptr;
}

#include "moc_responsivelayout.cpp"
