#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <QCoro/QCoroTask>

// What a share came to. `unknown` is an outcome the platform cannot tell;
// it counts as shared.
enum class ShareOutcome { shared, dismissed, failed, unknown };

// One thing to share: a text, or a file (PNG bytes with its name and type)
// with a text beside it. `origin` is where the share sheet points from, in
// the window's logical pixels.
struct ShareItem
{
    QString text;
    QByteArray fileBytes;
    QString fileName;
    QString mimeType;
    QRectF origin;

    bool hasFile() const { return !fileBytes.isEmpty(); }
};

// The platform's share sheet. A desktop has none: its service shows an
// in-app panel with the text, a Copy action and, for a file, Save as PNG.
class ShareService
{
public:
    virtual ~ShareService() = default;
    virtual QCoro::Task<ShareOutcome> share(ShareItem item) = 0;
};
