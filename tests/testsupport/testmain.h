#pragma once

// The end of every test file: the test class's entry point.
//
//   LUMVAREN_TEST_MAIN(tst_x_ns::TestX)          as QTEST_MAIN
//   LUMVAREN_TEST_GUILESS_MAIN(tst_x_ns::TestX)  as QTEST_GUILESS_MAIN
//   LUMVAREN_TEST_CUSTOM_MAIN(tst_x_ns::runTest) an int (int argc, char **argv)
//                                                 of its own that makes the
//                                                 application object itself
//
// The test programs of a folder are built as one executable (see
// lumvaren_add_test): each file registers its class under its own name (the
// file's name without ".cpp"), and the executable runs the test named by its
// first argument, with the application object QTEST_MAIN would have made for
// that test alone and the remaining arguments for QTest. Built alone
// (LUMVAREN_TEST_STANDALONE), the macros are QtTest's own mains.
#include <QtCore/QStringList>
#include <QtTest/QTest>

namespace LumvarenTestMain {

enum class Kind {
    Main,    // QTEST_MAIN: a Qt GUI application when the test links Qt GUI
    Guiless, // QTEST_GUILESS_MAIN: a core application
    Custom,  // the test's own function makes the application object
};

using InitMain = void (*)();
using Run = int (*)(int argc, char **argv);

struct Registration
{
    Registration(const char *file, Kind kind, InitMain initMain, Run run);
};

// The arguments that start this same test again, e.g. in a child process
// started from QCoreApplication::applicationFilePath(): the test's name when
// it runs in a program of several tests, none when it is a program of its own.
QStringList ownArguments();

// The main of a program of several tests. `guiTests` names those that link
// Qt GUI (ends with nullptr); `makeGuiApp` makes their application object.
using MakeApp = QCoreApplication *(*)(int &argc, char **argv);
int runGroup(int argc, char **argv, const char *const *guiTests, MakeApp makeGuiApp);

} // namespace LumvarenTestMain

#define LUMVAREN_TEST_CAT2(a, b) a##b
#define LUMVAREN_TEST_CAT(a, b) LUMVAREN_TEST_CAT2(a, b)

#ifdef LUMVAREN_TEST_STANDALONE
#define LUMVAREN_TEST_MAIN(TestObject) QTEST_MAIN(TestObject)
#define LUMVAREN_TEST_GUILESS_MAIN(TestObject) QTEST_GUILESS_MAIN(TestObject)
#define LUMVAREN_TEST_CUSTOM_MAIN(function) \
    int main(int argc, char *argv[]) { return function(argc, argv); }
#else
#define LUMVAREN_TEST_REGISTER(kind, TestObject)                                                              \
    static const ::LumvarenTestMain::Registration LUMVAREN_TEST_CAT(lumvarenTestRegistration_, __COUNTER__)( \
        __FILE__, kind, &::QTest::Internal::callInitMain<TestObject>, [](int argc, char **argv) -> int {     \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            return QTest::qExec(&tc, argc, argv);                                                            \
        });
#define LUMVAREN_TEST_MAIN(TestObject) LUMVAREN_TEST_REGISTER(::LumvarenTestMain::Kind::Main, TestObject)
#define LUMVAREN_TEST_GUILESS_MAIN(TestObject) LUMVAREN_TEST_REGISTER(::LumvarenTestMain::Kind::Guiless, TestObject)
#define LUMVAREN_TEST_CUSTOM_MAIN(function)                                                                   \
    static const ::LumvarenTestMain::Registration LUMVAREN_TEST_CAT(lumvarenTestRegistration_, __COUNTER__)( \
        __FILE__, ::LumvarenTestMain::Kind::Custom, nullptr, &function);
#endif
