# kestrive_library(NAME DEPS...): a static library of every .cpp in the current
# folder, linked to the named kestrive libraries. A folder with no sources yet
# gives an interface library, so that dependants link unchanged.
function(kestrive_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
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

# kestrive_test(SUBSYSTEM LIBS... [X_FOCUS FILTER]): one test executable per
# subsystem from tests/SUBSYSTEM/*_test.cpp, discovered by CTest. The
# generated asset set is built first and its folder is handed to the tests.
#
# The tests matching the gtest FILTER of X_FOCUS show windows and read their
# focus and input. All tests of a run share one X server, whose one keyboard
# focus a window takes when it is shown, so these tests hold a CTest lock
# and run one at a time, whatever -j says; the rest run in parallel.
function(kestrive_test subsystem)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "X_FOCUS" "")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subsystem}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target kestrive_${subsystem}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gtest_main
                        kestrive_test_support)
  target_compile_definitions(${target} PRIVATE KESTRIVE_ASSET_DIR="${KESTRIVE_ASSET_DIR}")
  add_dependencies(${target} kestrive_assets)
  if(arg_X_FOCUS)
    gtest_discover_tests(${target} TEST_FILTER "-${arg_X_FOCUS}" DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
    gtest_discover_tests(${target} TEST_FILTER "${arg_X_FOCUS}" DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 RESOURCE_LOCK kestrive_x_keyboard_focus)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
endfunction()
