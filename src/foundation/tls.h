#pragma once

#include <QNetworkProxy>
#include <QSslConfiguration>

#include <QCoro/QCoroTask>

#include <functional>

class AppSettings;

class TrustSet;

// The TLS configuration of every connection the client makes: the system's
// trusted roots plus the extra CA file of the installation settings, with
// peer verification always on. This one reads the trust set at once, on the
// calling thread.
QSslConfiguration lumvarenSslConfiguration(const AppSettings &settings);
QSslConfiguration lumvarenSslConfiguration(const TrustSet &trust);

// The process-wide configuration, from the installation settings. Its trust
// set (a few hundred certificates, tens of milliseconds) is read once per
// process, on a worker thread, and handed back to the UI thread, which alone
// builds and uses the configuration:
// - startLumvarenTrust() starts the reading (the app does so when its
//   storage is ready); later calls do nothing.
// - lumvarenTrustReady() waits, without holding up the event loop, only for
//   what is still being read; it starts the reading when nobody did.
// - lumvarenSslConfiguration() returns the configuration, waiting for the
//   reading to end (or reading at once) when it is not there yet.
void startLumvarenTrust();
QCoro::Task<> lumvarenTrustReady();
QSslConfiguration lumvarenSslConfiguration();
// True while the worker reads and its set has not been handed over.
bool lumvarenTrustReading();
// True once the configuration is built: lumvarenTrustReady() then has nothing
// to wait for (a caller on a hot path may skip the wait).
bool lumvarenTrustBuilt();

// What the process-wide configuration reads its trust set with (by default
// TrustSet::read of the installation's extra CA file; called on the worker
// thread). Setting it forgets the configuration built so far and waits for a
// reading still running; for tests and benchmarks.
void setLumvarenTrustReader(std::function<TrustSet()> reader);

// The proxy of the installation settings, or no proxy.
QNetworkProxy lumvarenProxy(const AppSettings &settings);
QNetworkProxy lumvarenProxy();
