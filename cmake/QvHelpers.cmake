include(GoogleTest)

# qv_test(name SOURCES a.cc b.cc [LIBS x y]) builds one GoogleTest binary and registers its
# tests with CTest. Tests run from the build's bin folder so that they find the deliverables.
function(qv_test name)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                       PROPERTIES ENVIRONMENT "QV_UI=script" DISCOVERY_TIMEOUT 60)
endfunction()

# qv_deliverable(Name SOURCES ...) builds one shared library the host loads by name.
function(qv_deliverable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  add_library(qv::${name} ALIAS ${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES LINK_FLAGS "-Wl,--no-undefined")
endfunction()
