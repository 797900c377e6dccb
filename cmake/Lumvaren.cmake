# Shared build helpers: one static library and QML module per subsystem,
# QtTest and Qt Quick Test targets with a ctest label per folder.

set(LUMVAREN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# GCC 12 flags every coroutine whose frame holds a logging category or a
# lambda from an unnamed namespace (-Wsubobject-linkage): the frame is the
# compiler's own type, never shared between files, so the warning only hides
# real ones in the log.
function(lumvaren_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter
    $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Nothing here has .ui forms.
set(CMAKE_AUTOUIC OFF)

# moc follows a file's includes to see the macros that expand to its keywords
# (QML_ELEMENT and the like). AUTOMOC also hands it the compiler's own include
# directories, so each run reads the C and C++ libraries besides Qt: some 900
# headers and half a second a class. They define none of moc's macros: without
# them moc writes the same code and type descriptions, byte for byte, in a
# third of the CPU time: a cold build takes about two minutes less CPU. Every
# target's AUTOMOC runs moc through this filter.
set(_patterns)
foreach(_dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
  string(APPEND _patterns "    \"-I${_dir}\") ;;\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/lumvaren-moc CONTENT "#!/bin/sh
# moc without the compiler's own include directories (cmake/Lumvaren.cmake).
for arg do
  shift
  case $arg in
${_patterns}    *) set -- \"$@\" \"$arg\" ;;
  esac
done
exec \"$<TARGET_FILE:Qt6::moc>\" \"$@\"
"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
function(lumvaren_moc_filter_everywhere dir)
  get_directory_property(_targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_automoc ${_target} AUTOMOC)
    if(_automoc)
      set_target_properties(${_target} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/lumvaren-moc)
    endif()
  endforeach()
  get_directory_property(_subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(_subdir IN LISTS _subdirs)
    lumvaren_moc_filter_everywhere(${_subdir})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lumvaren_moc_filter_everywhere ${CMAKE_SOURCE_DIR})

# Test programs are built with -Og: their own code needs no -O2, and at -O2
# their coroutines cost most of a cold build's time. The libraries under test
# keep the build type's flags.
set(LUMVAREN_TEST_OPTIMIZE $<$<NOT:$<CONFIG:Debug>>:-Og>)

# lumvaren_no_testcase_dirs(<target>)
# Drops the per-folder test data macros Qt6::Test defines (see below).
function(lumvaren_no_testcase_dirs target)
  target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
endfunction()

# Precompiled headers. The heavy headers most sources include (Qt Core and
# Network, QCoro, nlohmann::json and the standard library around them) are
# compiled once per kind of target: lumvaren_pch for libraries,
# lumvaren_pch_test (with the tests' flags) for test programs; every target
# built by the functions below reuses one of them. Only headers that read no
# per-target macro (QT_GUI_LIB and the like) belong here: GCC drops a
# precompiled header built under other definitions of a macro it reads, or
# under -O0 instead of -O2 or -Og (-Winvalid-pch says so). Every target's
# mocs_compilation.cpp is empty and skips it (see lumvaren_precompiled). A
# QML module's plugin class and its import of the plugin are small files of
# Qt headers only, built on the libraries' header too.
# With ccache the sources are preprocessed with -fpch-preprocess, and
# sloppiness=pch_defines,time_macros is set by the launcher (top level).
option(LUMVAREN_PCH "Reuse one precompiled header of the heavy shared headers" ON)
if(LUMVAREN_FUZZ)
  set(LUMVAREN_PCH OFF)
endif()
if(LUMVAREN_PCH)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/lumvaren_pch.cpp CONTENT "// the precompiled header's own source\n")
  foreach(_pch lumvaren_pch lumvaren_pch_test)
    add_library(${_pch} STATIC ${CMAKE_BINARY_DIR}/lumvaren_pch.cpp)
    set_target_properties(${_pch} PROPERTIES UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
    target_link_libraries(${_pch} PRIVATE Qt6::Core Qt6::Network QCoro6::Core nlohmann_json::nlohmann_json)
    target_precompile_headers(${_pch} PRIVATE
      <algorithm> <chrono> <functional> <memory> <optional> <utility> <vector>
      <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QDebug> <QtCore/QDir> <QtCore/QFile> <QtCore/QHash>
      <QtCore/QList> <QtCore/QLoggingCategory> <QtCore/QObject> <QtCore/QPointer> <QtCore/QRegularExpression>
      <QtCore/QSet> <QtCore/QString> <QtCore/QStringList> <QtCore/QTimer> <QtCore/QUrl> <QtCore/QVariant>
      <QtNetwork/QNetworkReply> <QtNetwork/QSslConfiguration>
      <QCoro/QCoroTask>
      <nlohmann/json.hpp>)
    lumvaren_warnings(${_pch})
  endforeach()
  target_compile_options(lumvaren_pch_test PRIVATE ${LUMVAREN_TEST_OPTIMIZE})
  # Every test program includes QtTest, and a third of them QSignalSpy and
  # QTemporaryDir: almost a second of parsing each. QtTest reads the folder
  # macros Qt6::Test defines per target (QT_TESTCASE_BUILDDIR, _SOURCEDIR),
  # which would make the header differ per folder; nothing here looks test
  # data up by folder (QFINDTESTDATA), so test programs and their headers
  # build without them.
  target_link_libraries(lumvaren_pch_test PRIVATE Qt6::Test)
  lumvaren_no_testcase_dirs(lumvaren_pch_test)
  target_precompile_headers(lumvaren_pch_test PRIVATE <QtTest/QTest> <QtTest/QSignalSpy> <QtCore/QTemporaryDir>)
  # Test programs on Qt GUI (most of them: QtTest brings in its GUI part
  # then) also parse Qt GUI and QML headers: a third header adds those. It is
  # built with QT_GUI_LIB, so only programs that define it can use it.
  add_library(lumvaren_pch_test_gui STATIC ${CMAKE_BINARY_DIR}/lumvaren_pch.cpp)
  set_target_properties(lumvaren_pch_test_gui PROPERTIES UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
  target_link_libraries(lumvaren_pch_test_gui PRIVATE
    Qt6::Core Qt6::Network Qt6::Gui Qt6::Test QCoro6::Core nlohmann_json::nlohmann_json)
  lumvaren_no_testcase_dirs(lumvaren_pch_test_gui)
  target_include_directories(lumvaren_pch_test_gui SYSTEM PRIVATE
    $<TARGET_PROPERTY:Qt6::Qml,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::QmlIntegration,INTERFACE_INCLUDE_DIRECTORIES>)
  get_target_property(_headers lumvaren_pch_test PRECOMPILE_HEADERS)
  target_precompile_headers(lumvaren_pch_test_gui PRIVATE ${_headers}
    <QtGui/QColor> <QtGui/QGuiApplication> <QtGui/QImage> <QtGui/QMatrix4x4> <QtGui/QTransform>
    <QtQml/QJSValue> <QtQml/QQmlEngine>)
  lumvaren_warnings(lumvaren_pch_test_gui)
  target_compile_options(lumvaren_pch_test_gui PRIVATE ${LUMVAREN_TEST_OPTIMIZE})
endif()

# lumvaren_links_qt_gui(<out> <library>...)
# Sets <out> to TRUE when Qt GUI is among the libraries or what they link.
function(lumvaren_links_qt_gui out)
  set(_stack ${ARGN})
  set(_seen)
  while(_stack)
    list(POP_FRONT _stack _item)
    if(_item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(_item ${CMAKE_MATCH_1})
    endif()
    if(_item MATCHES "^Qt6?::Gui$")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(_item MATCHES "[$<>]" OR NOT TARGET ${_item} OR _item IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_item})
    get_target_property(_type ${_item} TYPE)
    get_target_property(_imported ${_item} IMPORTED)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY" AND NOT _imported)
      get_target_property(_links ${_item} LINK_LIBRARIES)
      if(_links)
        list(APPEND _stack ${_links})
      endif()
    endif()
    get_target_property(_links ${_item} INTERFACE_LINK_LIBRARIES)
    if(_links)
      list(APPEND _stack ${_links})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# lumvaren_precompiled(<target> [TEST])
# Builds the target's sources on the shared precompiled header (the tests'
# one for a TEST program, with Qt GUI and QML when the program links Qt GUI).
function(lumvaren_precompiled target)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  if(NOT LUMVAREN_PCH)
    return()
  endif()
  if(ARG_TEST)
    lumvaren_no_testcase_dirs(${target})
    lumvaren_links_qt_gui(_gui ${target})
    if(_gui)
      target_precompile_headers(${target} REUSE_FROM lumvaren_pch_test_gui)
    else()
      target_precompile_headers(${target} REUSE_FROM lumvaren_pch_test)
    endif()
  else()
    target_precompile_headers(${target} REUSE_FROM lumvaren_pch)
  endif()
  # Each source includes the moc output of its own classes at its end
  # (moc_<name>.cpp; a test its <name>.moc), where the headers are already
  # read: the target's mocs_compilation.cpp is then empty, and loading the
  # precompiled header would cost more than the file. A class whose moc is
  # not included still builds there, only more slowly.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# lumvaren_moc_if_needed(<target>)
# Turns moc off for a program none of whose own files declares a QObject or
# gadget: its moc step and its empty mocs_compilation.cpp cost a second or two
# each for nothing.
function(lumvaren_moc_if_needed target)
  get_target_property(_sources ${target} SOURCES)
  foreach(_source IN LISTS _sources)
    get_filename_component(_path ${_source} ABSOLUTE)
    if(_path MATCHES "\\.(h|hpp|cpp|cxx|cc)$" AND EXISTS ${_path})
      file(STRINGS ${_path} _qobject REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(_qobject)
        return()
      endif()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# lumvaren_add_library(<target> SOURCES ... [LIBS ...])
# A plain static library (no QML types).
function(lumvaren_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  lumvaren_warnings(${target})
  lumvaren_moc_if_needed(${target})
  lumvaren_precompiled(${target})
endfunction()

# lumvaren_add_module(<target> URI <Lumvaren.X> [SOURCES ...] [QML_FILES ...]
#                     [RESOURCES ...] [LIBS ...])
# A static library that is also a QML module. Its plugin target is
# <target>plugin with the class <target>Plugin; files are served from
# qrc:/<URI as path>/.
function(lumvaren_add_module target)
  cmake_parse_arguments(ARG "" "URI" "SOURCES;QML_FILES;RESOURCES;LIBS" ${ARGN})
  qt_add_library(${target} STATIC)
  set(_extra)
  if(ARG_QML_FILES)
    list(APPEND _extra QML_FILES ${ARG_QML_FILES})
  endif()
  if(ARG_RESOURCES)
    list(APPEND _extra RESOURCES ${ARG_RESOURCES})
  endif()
  qt_add_qml_module(${target}
    URI ${ARG_URI}
    VERSION 1.0
    PLUGIN_TARGET ${target}plugin
    CLASS_NAME ${target}Plugin
    NO_LINT
    # The compiler finds the other modules here; QtQuick gives it the
    # value types (color, font) of the C++ types' properties.
    IMPORT_PATH ${QT_QML_OUTPUT_DIRECTORY}
    DEPENDENCIES QtQuick
    SOURCES ${ARG_SOURCES}
    ${_extra})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Qml ${ARG_LIBS})
  lumvaren_warnings(${target})
  lumvaren_precompiled(${target})
  foreach(_part ${target}plugin ${target}plugin_init)
    if(TARGET ${_part})
      lumvaren_precompiled(${_part})
    endif()
  endforeach()
  # The plugin class's moc output is included by its own source.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}plugin_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  # The module's generated parts with no QObject of their own (the plugin's
  # import, the compiled QML, the resources) need no moc step.
  get_directory_property(_targets BUILDSYSTEM_TARGETS)
  foreach(_part IN LISTS _targets)
    if(_part STREQUAL "${target}plugin_init" OR _part STREQUAL "${target}_qmlcache"
       OR _part MATCHES "^${target}_resources_[0-9]+$")
      set_target_properties(${_part} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
  if(NOT target STREQUAL "lumvaren_app")
    set_property(GLOBAL APPEND PROPERTY LUMVAREN_APP_QML_MODULES ${target})
  endif()
endfunction()

# lumvaren_link_qml_modules(<target> <module target>...)
# Links the modules' static plugins into an executable and imports them.
function(lumvaren_link_qml_modules target)
  set(_imports "#include <QtQml/qqmlextensionplugin.h>\n")
  foreach(mod IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE ${mod} ${mod}plugin)
    string(APPEND _imports "Q_IMPORT_QML_PLUGIN(${mod}Plugin)\n")
  endforeach()
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_qml_imports.cpp)
  file(CONFIGURE OUTPUT ${_file} CONTENT "${_imports}")
  target_sources(${target} PRIVATE ${_file})
endfunction()

# lumvaren_add_test(<name> LABEL <label> SOURCES ... [LIBS ...]
#                   [QML_MODULES ...] [ENVIRONMENT VAR=VALUE...] [COST <s>]
#                   [INCLUDES <dir>...] [DEFINITIONS <NAME=value>...]
#                   [DEPENDS <target>...])
# A QtTest program run by ctest as the entry <name>, headless. Its first
# source is <name>.cpp, which ends with LUMVAREN_TEST_MAIN or its siblings
# (tests/testsupport/testmain.h). COST: about how many seconds it runs when
# that is long. ctest starts the costliest first; until a build folder has
# timings of its own, this is all it knows, and a long test started last
# would hold the whole run up.
#
# The test programs under one folder of tests/ (tests/vpn with its
# subfolders, say) are built as one executable, lumvaren_tests_<folder>
# (and lumvaren_tests_<folder>_gui for those on Qt GUI), whose sources are
# compiled in unity batches: loading the precompiled header, parsing the
# shared project headers, moc and the link are paid once per batch or
# program instead of once per test. ctest runs `<program> <name> [args]`
# (lumvaren_test_command gives that command). Each test file keeps its
# file-local code in a namespace of its own (tst_<name>_ns). With
# -DLUMVAREN_TEST_GROUPS=OFF every test is a program of its own again.
option(LUMVAREN_TEST_GROUPS "Build the test programs of a folder as one executable" ON)
# Batches of 32 (as the libraries') cost 14 % less CPU than batches of 8 for
# the test programs and keep two cores as busy: 16 objects, the longest about
# 20 s; an edited test rebuilds its folder's batch.
set(LUMVAREN_TEST_GROUP_BATCH_SIZE 32 CACHE STRING "Test sources per unity batch in a test group")

# lumvaren_test_program(<target> [LIBS ...] [QML_MODULES ...] [INCLUDES ...]
#                       [DEFINITIONS ...] [DEPENDS ...])
# What a test executable gets, whether it holds one test or a folder's.
function(lumvaren_test_program target)
  cmake_parse_arguments(ARG "" "" "LIBS;QML_MODULES;INCLUDES;DEFINITIONS;DEPENDS" ${ARGN})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  if(ARG_QML_MODULES)
    lumvaren_link_qml_modules(${target} ${ARG_QML_MODULES})
  endif()
  target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
  lumvaren_warnings(${target})
  target_compile_options(${target} PRIVATE ${LUMVAREN_TEST_OPTIMIZE})
  lumvaren_precompiled(${target} TEST)
endfunction()

# lumvaren_test_command(<out> <name>)
# The command that runs the test <name> (its program, and its name when the
# program holds several tests).
function(lumvaren_test_command out name)
  get_property(_group GLOBAL PROPERTY LUMVAREN_TEST_PROGRAM_${name})
  if(_group)
    set(${out} $<TARGET_FILE:${_group}> ${name} PARENT_SCOPE)
  else()
    set(${out} $<TARGET_FILE:${name}> PARENT_SCOPE)
  endif()
endfunction()

function(lumvaren_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;COST" "SOURCES;LIBS;QML_MODULES;ENVIRONMENT;INCLUDES;DEFINITIONS;DEPENDS" ${ARGN})
  set(_libs Qt6::Test lumvaren_testsupport ${ARG_LIBS})
  if(LUMVAREN_TEST_GROUPS)
    list(GET ARG_SOURCES 0 _first)
    get_filename_component(_first_name ${_first} NAME_WE)
    if(NOT _first_name STREQUAL name)
      message(FATAL_ERROR "lumvaren_add_test(${name}): the first source must be ${name}.cpp")
    endif()
    # The group: the folder under tests/, and whether the test is on Qt GUI.
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" _folder ${_rel})
    lumvaren_links_qt_gui(_gui ${_libs} ${ARG_QML_MODULES})
    set(_group lumvaren_tests_${_folder})
    if(_gui)
      string(APPEND _group _gui)
    endif()
    set(_sources)
    foreach(_source IN LISTS ARG_SOURCES)
      get_filename_component(_source ${_source} ABSOLUTE)
      list(APPEND _sources ${_source})
    endforeach()
    get_property(_known GLOBAL PROPERTY LUMVAREN_TEST_GROUPS)
    if(NOT _group IN_LIST _known)
      set_property(GLOBAL APPEND PROPERTY LUMVAREN_TEST_GROUPS ${_group})
      # (A deferred call's arguments are read when it runs: the name goes in
      # as text.)
      cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}/tests/${_folder}\"
        CALL lumvaren_finish_test_group ${_group})")
    endif()
    set_property(GLOBAL APPEND PROPERTY LUMVAREN_TG_${_group}_SOURCES ${_sources})
    set_property(GLOBAL APPEND PROPERTY LUMVAREN_TG_${_group}_LIBS ${_libs})
    set_property(GLOBAL APPEND PROPERTY LUMVAREN_TG_${_group}_QML_MODULES ${ARG_QML_MODULES})
    set_property(GLOBAL APPEND PROPERTY LUMVAREN_TG_${_group}_INCLUDES ${ARG_INCLUDES})
    set_property(GLOBAL APPEND PROPERTY LUMVAREN_TG_${_group}_DEFINITIONS ${ARG_DEFINITIONS})
    set_property(GLOBAL APPEND PROPERTY LUMVAREN_TG_${_group}_DEPENDS ${ARG_DEPENDS})
    if(_gui)
      set_property(GLOBAL APPEND PROPERTY LUMVAREN_TG_${_group}_GUI_TESTS ${name})
    endif()
    set_property(GLOBAL PROPERTY LUMVAREN_TEST_PROGRAM_${name} ${_group})
  else()
    qt_add_executable(${name} ${ARG_SOURCES})
    lumvaren_test_program(${name} LIBS ${_libs} QML_MODULES ${ARG_QML_MODULES} INCLUDES ${ARG_INCLUDES}
      DEFINITIONS LUMVAREN_TEST_STANDALONE ${ARG_DEFINITIONS} DEPENDS ${ARG_DEPENDS})
  endif()
  lumvaren_test_command(_command ${name})
  if(ARG_LABEL STREQUAL "app")
    # The whole app keeps its session token in the credential store: each
    # such program gets a store of its own (the wrapper starts a private bus
    # and keyring when it is given none), so programs running side by side
    # never read one another's session.
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-credential-store ${_command})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=unset:")
  else()
    add_test(NAME ${name} COMMAND ${_command})
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABEL}"
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LUMVAREN_TEST_DATA=${LUMVAREN_TEST_DATA_DIR};${ARG_ENVIRONMENT}")
  if(ARG_COST)
    set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
  endif()
endfunction()

# lumvaren_finish_test_group(<group>)
# Makes the executable of a group of tests (see lumvaren_add_test), at the
# end of its folder's CMakeLists.txt.
function(lumvaren_finish_test_group group)
  foreach(_what SOURCES LIBS QML_MODULES INCLUDES DEFINITIONS DEPENDS GUI_TESTS)
    get_property(_${_what} GLOBAL PROPERTY LUMVAREN_TG_${group}_${_what})
    list(REMOVE_DUPLICATES _${_what})
  endforeach()
  set(LUMVAREN_TEST_GROUP ${group})
  set(LUMVAREN_TEST_GROUP_GUI_TESTS)
  foreach(_test IN LISTS _GUI_TESTS)
    string(APPEND LUMVAREN_TEST_GROUP_GUI_TESTS "\"${_test}\", ")
  endforeach()
  if(_GUI_TESTS)
    set(LUMVAREN_TEST_GROUP_GUI_INCLUDE "#include <QtGui/QGuiApplication>\n")
    set(LUMVAREN_TEST_GROUP_GUI_APP
      "QCoreApplication *makeGuiApp(int &argc, char **argv) { return new QGuiApplication(argc, argv); }")
    set(LUMVAREN_TEST_GROUP_MAKE_APP "&makeGuiApp")
  else()
    set(LUMVAREN_TEST_GROUP_GUI_INCLUDE "")
    set(LUMVAREN_TEST_GROUP_GUI_APP "")
    set(LUMVAREN_TEST_GROUP_MAKE_APP "nullptr")
  endif()
  set(_main ${CMAKE_CURRENT_BINARY_DIR}/${group}_main.cpp)
  configure_file(${LUMVAREN_CMAKE_DIR}/testgroup_main.cpp.in ${_main} @ONLY)
  qt_add_executable(${group} ${_SOURCES} ${_main})
  set_target_properties(${group} PROPERTIES UNITY_BUILD ${LUMVAREN_UNITY_BUILD}
    UNITY_BUILD_BATCH_SIZE ${LUMVAREN_TEST_GROUP_BATCH_SIZE})
  lumvaren_test_program(${group} LIBS ${_LIBS} QML_MODULES ${_QML_MODULES} INCLUDES ${_INCLUDES}
    DEFINITIONS ${_DEFINITIONS} DEPENDS ${_DEPENDS})
endfunction()

# lumvaren_add_qml_test(<name> LABEL <label> QML_DIR <dir of tst_*.qml>
#                       [SOURCES ...] [LIBS ...] QML_MODULES ...
#                       [SHOTS <file in QML_DIR> [ROWS <tag>...]])
# A Qt Quick Test runner. Extra SOURCES may define
#   void lumvarenQmlTestSetup(QQmlEngine *engine);
# to expose test helpers; without one an empty default is used.
# SHOTS names a file outside the tst_*.qml pattern whose TestCase "Shots"
# takes screenshots in test_screenshots: it runs as a ctest entry of its own
# (<name>_shots), or one per data row (<name>_shots_<tag>), so that long
# screenshot runs go side by side with the rest. Page tests run long: ctest
# starts them early (see COST above).
function(lumvaren_add_qml_test name)
  cmake_parse_arguments(ARG "" "LABEL;QML_DIR;SHOTS" "SOURCES;LIBS;QML_MODULES;ENVIRONMENT;ROWS" ${ARGN})
  set(_main ${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp)
  set(LUMVAREN_QML_TEST_NAME ${name})
  if(ARG_SOURCES)
    set(LUMVAREN_QML_TEST_HAS_SETUP 1)
  else()
    set(LUMVAREN_QML_TEST_HAS_SETUP 0)
  endif()
  configure_file(${LUMVAREN_CMAKE_DIR}/qmltest_main.cpp.in ${_main} @ONLY)
  qt_add_executable(${name} ${_main} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::QuickTest Qt6::Quick Qt6::Test lumvaren_testsupport ${ARG_LIBS})
  lumvaren_link_qml_modules(${name} ${ARG_QML_MODULES})
  target_compile_options(${name} PRIVATE ${LUMVAREN_TEST_OPTIMIZE})
  lumvaren_precompiled(${name} TEST)
  get_filename_component(_dir ${ARG_QML_DIR} ABSOLUTE)
  add_test(NAME ${name} COMMAND ${name} -input ${_dir})
  set(_tests ${name})
  if(ARG_SHOTS)
    if(NOT ARG_ROWS)
      add_test(NAME ${name}_shots COMMAND ${name} -input ${_dir}/${ARG_SHOTS})
      list(APPEND _tests ${name}_shots)
    endif()
    foreach(_row IN LISTS ARG_ROWS)
      add_test(NAME ${name}_shots_${_row} COMMAND ${name} -input ${_dir}/${ARG_SHOTS} Shots::test_screenshots:${_row})
      list(APPEND _tests ${name}_shots_${_row})
    endforeach()
  endif()
  set_tests_properties(${_tests} PROPERTIES
    LABELS "${ARG_LABEL}"
    COST 30
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LUMVAREN_TEST_DATA=${LUMVAREN_TEST_DATA_DIR};${ARG_ENVIRONMENT}")
endfunction()
