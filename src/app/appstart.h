#pragma once

class QQmlApplicationEngine;

// The program's start, in the order it must happen; main runs it, and so
// does the test that drives the whole app.
namespace AppStart {

// Names the application and limits the image cache; right after the
// application object exists.
void setUpApplication();

// Starts reading the window's QML (its documents and every module they
// import) into `engine` on the QML loader thread, so that the reading runs
// while prepare() waits for the core and the credential store. Nothing is
// created: loadWindow() makes the window from what was read.
void preloadWindow(QQmlApplicationEngine &engine);

// Everything before the window: the installation settings, the core channel
// and the core's permission (before any storage, network or window), the
// storage and the stored session, the start-up sequence in the background,
// the texts and the application root with its state holders. False when
// the program must end without a window.
bool prepare();

// The main window into `engine`; false when it could not be made.
bool loadWindow(QQmlApplicationEngine &engine);

// Ends the state holders' work before the process ends.
void finish();

} // namespace AppStart
