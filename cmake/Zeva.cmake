# Helpers that keep the per-folder targets uniform. Sources are globbed so that a
# new file in a folder needs no edit here (CONFIGURE_DEPENDS re-globs on build).

# zeva_shared_pch(<target> <group> <header>...)
# Precompiled headers made once per group (its first target) and reused by the group's other
# targets: every source then loads the Qt or GoogleTest headers instead of parsing them, which is
# most of a window's or a test's compile time when each file is compiled on its own. Every build
# uses them, so a source compiles alike file by file and in unity batches.
function(zeva_shared_pch target group)
  get_property(owner GLOBAL PROPERTY ZEVA_PCH_${group})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    set_property(GLOBAL PROPERTY ZEVA_PCH_${group} ${target})
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
  # Every source includes its own moc file, so AUTOMOC's mocs_compilation.cpp is empty: without
  # the precompiled headers it compiles at once, not in the seconds their loading takes.
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# The Qt headers most windows and their tests include (none brings in a standard header that
# <QWidget> does not).
set(ZEVA_QT_PCH <QApplication> <QWidget> <QLabel> <QLineEdit> <QPushButton> <QComboBox>
    <QHeaderView> <QScrollBar> <QAbstractButton> <QMenu> <QTreeWidget> <QKeyEvent> <QMouseEvent>
    <QPainter> <QStyle> <QTimer> <QPointer> <QString> <QStringList> <QScreen> <QPixmap>
    <QFontMetrics>)

# The standard headers most sources include, precompiled once for the libraries without Qt:
# parsed once, not again for each source a file-by-file build (or CI's parse-alone) compiles.
set(ZEVA_STD_PCH <string> <vector> <functional> <algorithm> <filesystem> <memory> <optional>
    <fstream> <cmath> <string_view> <chrono> <map> <cstdio> <cstdlib> <cstdint> <sstream>
    <utility> <thread> <set> <atomic> <system_error> <cstring> <array> <mutex>)
# The few of them that many windows and tests include and the Qt and GoogleTest headers do not
# bring in. (All of them added to those sets made every batch loading them slower than the
# parses they spared.)
set(ZEVA_STD_EXTRA_PCH <filesystem> <thread> <chrono> <fstream> <functional> <optional>)

# zeva_library(<target> <folder> [QT] [DEPS ...])
# A static library of the folder's *.cpp files (not its sub-folders). A folder
# with no sources yet becomes an interface target, so dependents link either way.
function(zeva_library target dir)
  cmake_parse_arguments(Z "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h
       ${CMAKE_SOURCE_DIR}/${dir}/*.qrc)
  set(cpp ${srcs})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${Z_DEPS})
    if(Z_QT)
      target_link_libraries(${target} PUBLIC Qt6::Widgets Qt6::PrintSupport)
      zeva_shared_pch(${target} qt_library ${ZEVA_QT_PCH} ${ZEVA_STD_EXTRA_PCH})
    else()
      set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTORCC OFF)
      zeva_shared_pch(${target} library ${ZEVA_STD_PCH})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${Z_DEPS})
    if(Z_QT)
      target_link_libraries(${target} INTERFACE Qt6::Widgets Qt6::PrintSupport)
    endif()
  endif()
endfunction()

# zeva_tests(<name> <folder under tests/> [QT] [SHARDS n] [OWN_PROCESS case...] [DEPS ...])
# One GoogleTest program per test folder. Its cases run in one process (each case with a fresh
# session, see tests/support), split over SHARDS CTest tests so that a long program does not hold
# up the others; a case listed in OWN_PROCESS runs as a CTest test of its own (the test says why).
# Each writes its results into <build>/test-results, where scripts/test.sh counts the cases run.
function(zeva_tests name dir)
  cmake_parse_arguments(Z "QT" "SHARDS" "DEPS;OWN_PROCESS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  set(cpp ${srcs})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    return()
  endif()
  add_executable(${name} ${srcs})
  if(Z_QT)
    target_link_libraries(${name} PRIVATE zeva_testsupport_qt ${Z_DEPS})
    zeva_shared_pch(${name} qt_test <gtest/gtest.h> ${ZEVA_QT_PCH} <QTest> ${ZEVA_STD_EXTRA_PCH})
    set(env "QT_QPA_PLATFORM=offscreen")
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
    target_link_libraries(${name} PRIVATE zeva_testsupport ${Z_DEPS})
    zeva_shared_pch(${name} test <gtest/gtest.h> ${ZEVA_STD_EXTRA_PCH})
    set(env "")
  endif()
  if(NOT Z_SHARDS)
    set(Z_SHARDS 1)
  endif()
  set(filter "*")
  if(Z_OWN_PROCESS)
    list(JOIN Z_OWN_PROCESS ":" own)
    set(filter "*:-${own}")
    foreach(c ${Z_OWN_PROCESS})
      add_test(NAME ${name}.${c} COMMAND ${name} --gtest_filter=${c}
               --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${name}.${c}.xml)
      set_tests_properties(${name}.${c} PROPERTIES TIMEOUT 300 ENVIRONMENT "${env}")
    endforeach()
  endif()
  math(EXPR last "${Z_SHARDS} - 1")
  foreach(i RANGE ${last})
    set(test ${name})
    set(shard_env ${env})
    if(Z_SHARDS GREATER 1)
      set(test ${name}/${i})
      list(APPEND shard_env GTEST_TOTAL_SHARDS=${Z_SHARDS} GTEST_SHARD_INDEX=${i})
    endif()
    string(REPLACE "/" "-" result ${test})
    add_test(NAME ${test} COMMAND ${name} --gtest_filter=${filter} --gtest_brief=1
             --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${result}.xml)
    set_tests_properties(${test} PROPERTIES TIMEOUT 900 ENVIRONMENT "${shard_env}")
  endforeach()
endfunction()
