# kestrive_library(NAME DEPS...): a static library of every .cpp in the current
# folder and its noun subfolders (display/raster/, rules/fares/, ...), linked to
# the named kestrive libraries. A folder with no sources yet
# gives an interface library, so that dependants link unchanged.
function(kestrive_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  if(sources)
    add_library(kestrive_${name} STATIC ${sources})
    target_include_directories(kestrive_${name} PUBLIC ${CMAKE_SOURCE_DIR})
    foreach(dep IN LISTS ARGN)
      target_link_libraries(kestrive_${name} PUBLIC ${dep})
    endforeach()
  else()
    add_library(kestrive_${name} INTERFACE)
    target_include_directories(kestrive_${name} INTERFACE ${CMAKE_SOURCE_DIR})
    foreach(dep IN LISTS ARGN)
      target_link_libraries(kestrive_${name} INTERFACE ${dep})
    endforeach()
  endif()
endfunction()

# kestrive_test(SUBSYSTEM LIBS... [X_FOCUS FILTER] [X_WINDOW FILTER] [X_SCREEN FILTER]): one test
# executable per subsystem from tests/SUBSYSTEM/**/*_test.cpp, discovered by
# CTest. The generated asset set is built first and its folder is handed to the
# tests.
#
# The tests matching the gtest FILTERs of X_FOCUS, X_WINDOW and X_SCREEN show
# windows. Each of them runs on an X server of its own (cmake/own_x_server):
# with no window manager, a window shown by another test could cover theirs
# on the screen they read back, or take the server's one keyboard focus, and
# a title they look for could be another test's window. So they run in
# parallel with the rest. Mesa's GLX keeps an allocation at exit below a
# driver that is unloaded first, so the X_FOCUS and X_WINDOW tests run with
# full unwinding at each allocation, which lets the leak check match the
# library that called into the driver (full unwinding is far too slow for
# llvmpipe's own rendering, so the X_SCREEN tests, which draw through
# llvmpipe in their own process, keep the fast unwinding).
function(kestrive_test subsystem)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "X_FOCUS;X_WINDOW;X_SCREEN" "")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subsystem}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target kestrive_${subsystem}_tests)
  add_executable(${target} ${sources} ${CMAKE_SOURCE_DIR}/tests/sanitizer_defaults.cpp)
  target_link_libraries(${target} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gtest_main
                        kestrive_test_support)
  target_compile_definitions(${target} PRIVATE KESTRIVE_ASSET_DIR="${KESTRIVE_ASSET_DIR}"
                             KESTRIVE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(${target} kestrive_assets)
  if(KESTRIVE_TEST_O0)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(KESTRIVE_TEST_PCH)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <algorithm> <cstdint> <cstdio> <cstdlib> <cstring>
                              <filesystem> <memory> <string> <vector>)
  endif()
  set(full_unwind ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
  set(own_x ENVIRONMENT KESTRIVE_OWN_X_SERVER=1)
  set(windowed "")
  foreach(filter IN ITEMS "${arg_X_FOCUS}" "${arg_X_WINDOW}" "${arg_X_SCREEN}")
    if(filter)
      list(APPEND windowed "${filter}")
    endif()
  endforeach()
  list(JOIN windowed ":" windowed)
  if(windowed)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/own_x_server)
    gtest_discover_tests(${target} TEST_FILTER "-${windowed}" DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
  if(arg_X_WINDOW)
    gtest_discover_tests(${target} TEST_FILTER "${arg_X_WINDOW}" DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 ${own_x} ${full_unwind})
  endif()
  if(arg_X_SCREEN)
    gtest_discover_tests(${target} TEST_FILTER "${arg_X_SCREEN}" DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 ${own_x})
  endif()
  # The keyboard tests play the program as a person does, with real key
  # presses timed against its frames: they run one at a time, and never
  # beside other tests at the same priority, so that a machine loaded by the
  # other tests takes no press away (scripts/check runs the label keyboard
  # beside the rest, which it runs at a lower priority).
  if(arg_X_FOCUS)
    gtest_discover_tests(${target} TEST_FILTER "${arg_X_FOCUS}" DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE LABELS keyboard ${own_x} ${full_unwind})
  endif()
endfunction()
