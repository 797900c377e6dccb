#pragma once

#include <QUrl>

#include <memory>

// Opens addresses in other applications (the browser, a chat app's web
// share page). Only https addresses with a host are ever handed on: anything
// else (a file, a custom scheme, plain http) is refused by canOpen() and by
// the system's open(). Tests install a recording opener that opens nothing.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // Whether `url` may be opened here.
    virtual bool canOpen(const QUrl &url) const;
    // Opens `url`; false when it could not be opened.
    virtual bool open(const QUrl &url) = 0;

    // The system's opener (QDesktopServices), shared by the whole process.
    static std::shared_ptr<UrlOpener> system();
    // The rule of canOpen(): https, a host, nothing that is not a URL.
    static bool isOpenable(const QUrl &url);
};
