# Helpers that keep the per-folder targets uniform. Sources are globbed so that a
# new file in a folder needs no edit here (CONFIGURE_DEPENDS re-globs on build).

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
    else()
      set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTORCC OFF)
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

# zeva_tests(<name> <folder under tests/> [QT] [DEPS ...])
# One GoogleTest program per test folder; every test case runs as its own CTest
# test in a private HOME (see tests/support).
function(zeva_tests name dir)
  cmake_parse_arguments(Z "QT" "" "DEPS" ${ARGN})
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
    set(env "QT_QPA_PLATFORM=offscreen")
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
    target_link_libraries(${name} PRIVATE zeva_testsupport ${Z_DEPS})
    set(env "")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 ENVIRONMENT "${env}")
endfunction()
