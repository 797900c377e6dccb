/*
 * Static registrations fill a map from test name to entry before main starts. runGroup then looks
 * up its first argument there, builds the application object that the entry's kind calls for, and
 * hands over to the entry's run function. The chosen name stays set for the rest of the process,
 * which is how ownArguments can pass it on to a child.
 */
#include "testmain.h"

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LumvarenTestMain {

namespace {

struct Entry
{
    Kind kind;
    InitMain initMain;
    Run run;
};

// A function-local static, because registrations in other source files run during static
// initialisation in no fixed order, and the first one must find the map built.
std::map<std::string, Entry> &registry()
{
    static std::map<std::string, Entry> tests;
    return tests;
}

QString &runningName()
{
    static QString name;
    return name;
}

// "tests/ui/tst_x.cpp" gives "tst_x"; only the last dot and what follows it are cut.
std::string testName(const char *file)
{
    std::string name(file);
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

void listTests(FILE *out)
{
    for (const auto &[name, entry] : registry())
        std::fprintf(out, "%s\n", name.c_str());
}

} // namespace

Registration::Registration(const char *file, Kind kind, InitMain initMain, Run run)
{
    const std::string name = testName(file);
    // emplace keeps the earlier entry on a duplicate name, so the second test would otherwise be
    // lost silently.
    if (!registry().emplace(name, Entry{kind, initMain, run}).second) {
        std::fprintf(stderr, "two tests named %s in one program\n", name.c_str());
        std::abort();
    }
}

QStringList ownArguments()
{
    if (runningName().isEmpty())
        return {};
    return {runningName()};
}

int runGroup(int argc, char **argv, const char *const *guiTests, MakeApp makeGuiApp)
{
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(argc < 2 ? stdout : stderr, "usage: %s <test> [QtTest arguments]\ntests:\n", argv[0]);
        listTests(argc < 2 ? stdout : stderr);
        return argc < 2 ? 0 : 1;
    }
    const std::string name = argv[1];
    const auto found = registry().find(name);
    if (found == registry().end()) {
        std::fprintf(stderr, "no test named %s here; tests:\n", name.c_str());
        listTests(stderr);
        return 1;
    }
    // Set before any application object exists, since the routine below reads it while that object
    // is constructed.
    runningName() = QString::fromStdString(name);

    // The test sees the arguments it would have had as a program of its own
    // (QtTest's after the program's), and the application's name, which
    // settings and standard paths use, is the test's as before.
    qAddPreRoutine([] { QCoreApplication::setApplicationName(runningName()); });
    std::vector<char *> args;
    args.push_back(argv[0]);
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    // The closing null is not counted: "prog tst_x -v2" leaves prog and -v2, so 2.
    int testArgc = int(args.size()) - 1;
    char **testArgv = args.data();

    const Entry &entry = found->second;
    // Custom entries register a null initMain, so they must leave before the call below.
    if (entry.kind == Kind::Custom)
        return entry.run(testArgc, testArgv);

    bool gui = false;
    if (entry.kind == Kind::Main) {
        for (const char *const *test = guiTests; *test; ++test)
            gui = gui || name == *test;
    }
    entry.initMain();
    // Qt keeps references to testArgc and testArgv, so both are declared first and outlive the
    // application.
    std::unique_ptr<QCoreApplication> app(gui && makeGuiApp ? makeGuiApp(testArgc, testArgv)
                                                             : new QCoreApplication(testArgc, testArgv));
    app->setAttribute(Qt::AA_Use96Dpi, true);
    return entry.run(testArgc, testArgv);
}

} // namespace LumvarenTestMain
