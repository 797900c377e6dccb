#pragma once

// What every page test program prepares once, before its first page, as the
// app does before its first view: the shot helper, the app's fonts and the
// Basic style, English. True the first time it is called in a program, false
// after: the caller registers its own test singleton only then.
bool preparePageTests();
