#pragma once

#include <QNetworkProxy>
#include <QSslConfiguration>

class AppSettings;

// The TLS configuration of every connection the client makes: the system's
// trusted roots plus the extra CA file of the installation settings, with
// peer verification always on.
QSslConfiguration lumvarenSslConfiguration(const AppSettings &settings);
QSslConfiguration lumvarenSslConfiguration();

// The proxy of the installation settings, or no proxy.
QNetworkProxy lumvarenProxy(const AppSettings &settings);
QNetworkProxy lumvarenProxy();
