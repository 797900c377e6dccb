#pragma once

#include <QNetworkProxy>
#include <QSslConfiguration>

#include <QCoro/QCoroTask>

class AppSettings;

// The TLS configuration of every connection the client makes: the system's
// trusted roots plus the extra CA file of the installation settings, with
// peer verification always on.
QSslConfiguration lumvarenSslConfiguration(const AppSettings &settings);

// The process-wide configuration, from the installation settings. Reading
// the system's roots (a few hundred certificates) takes tens of milliseconds
// and more on a slow machine, so it is built once on a worker thread, never
// on the event loop's: prepareLumvarenTrust() starts that early,
// lumvarenTrustReady() lets a coroutine wait for it without holding up the
// event loop, and lumvarenSslConfiguration() waits (blocking) if still needed.
void prepareLumvarenTrust();
QCoro::Task<> lumvarenTrustReady();
QSslConfiguration lumvarenSslConfiguration();

// The proxy of the installation settings, or no proxy.
QNetworkProxy lumvarenProxy(const AppSettings &settings);
QNetworkProxy lumvarenProxy();
