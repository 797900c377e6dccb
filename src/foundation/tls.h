#pragma once

#include <QNetworkProxy>
#include <QSslConfiguration>

#include <QCoro/QCoroTask>

class AppSettings;

// The TLS configuration of every connection the client makes: the system's
// trusted roots plus the extra CA file of the installation settings, with
// peer verification always on.
QSslConfiguration lumvarenSslConfiguration(const AppSettings &settings);

// The process-wide configuration, from the installation settings, built
// once on first need. Reading the system's roots (a few hundred
// certificates) takes tens of milliseconds, so the app holds it back until
// its first frame is drawn (holdLumvarenTrust(), releaseLumvarenTrust()):
// lumvarenTrustReady() waits for the release without holding up the event
// loop, then builds it; lumvarenSslConfiguration() builds it at once.
void holdLumvarenTrust();
void releaseLumvarenTrust();
QCoro::Task<> lumvarenTrustReady();
QSslConfiguration lumvarenSslConfiguration();

// The proxy of the installation settings, or no proxy.
QNetworkProxy lumvarenProxy(const AppSettings &settings);
QNetworkProxy lumvarenProxy();
