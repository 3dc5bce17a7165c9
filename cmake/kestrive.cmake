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

# kestrive_test(SUBSYSTEM LIBS...): one test executable per subsystem from
# tests/SUBSYSTEM/*_test.cpp, discovered by CTest. The generated asset set is
# built first and its folder is handed to the tests.
function(kestrive_test subsystem)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subsystem}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target kestrive_${subsystem}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main kestrive_test_support)
  target_compile_definitions(${target} PRIVATE KESTRIVE_ASSET_DIR="${KESTRIVE_ASSET_DIR}")
  add_dependencies(${target} kestrive_assets)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
