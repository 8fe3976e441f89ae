include(GoogleTest)

# What every test finds in its environment beside its UI backend: under a cross-compiling
# emulator (the i386 build on a machine that does not start 32-bit programs) the emulator's
# path in QV_EMULATOR, so that a test runs the build's other programs through it, or skips what
# cannot run there.
set(QV_TEST_EMULATOR_ENV "")
if(CMAKE_CROSSCOMPILING_EMULATOR AND NOT WIN32)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 qv_emulator)
  set(QV_TEST_EMULATOR_ENV ";QV_EMULATOR=${qv_emulator}")
endif()

# qv_discovered_tests_environment(LIST_VAR "A=1;B=2") gives every test that one
# gtest_discover_tests(... TEST_LIST LIST_VAR) call finds the whole environment. Its PROPERTIES
# keep only the first entry of a list (the rest become property names of their own), so the
# environment is set by a file CTest reads after the discovered tests' own.
function(qv_discovered_tests_environment list_var environment)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${list_var}_environment.cmake)
  file(WRITE ${file} "if(${list_var})\n"
       "  set_tests_properties(\${${list_var}} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# qv_test(name SOURCES a.cc b.cc [LIBS x y]) builds one GoogleTest binary and registers its
# tests with CTest. Tests run from the build's bin folder so that they find the deliverables.
function(qv_test name)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  if(WIN32 AND NOT name IN_LIST QV_WINDOWS_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(WIN32)
    # Under Wine every process start is slow: one CTest test per program.
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QV_UI=script")
    return()
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                       TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 60)
  qv_discovered_tests_environment(${name}_TESTS "QV_UI=script${QV_TEST_EMULATOR_ENV}")
endfunction()

# qv_deliverable(Name SOURCES ...) builds one shared library the host loads by name.
function(qv_deliverable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  add_library(qv::${name} ALIAS ${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES LINK_FLAGS "-Wl,--no-undefined")
  if(WIN32)
    qv_windows_deliverable(${name})
  endif()
endfunction()

# qv_fuzz(name SOURCES a.cc [LIBS x y] [CORPUS folder] [DICT file]) builds one libFuzzer target
# when QV_FUZZ is on. Seeds are read from CORPUS (default fuzz/corpus/<name>/ beside the calling
# CMakeLists.txt) and the dictionary from DICT (default fuzz/<name>.dict), when they exist;
# scripts/fuzz.sh builds and runs every target.
if(QV_FUZZ)
  add_custom_target(qv_fuzz_targets)
endif()
function(qv_fuzz name)
  if(NOT QV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS;DICT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  add_dependencies(qv_fuzz_targets ${name})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  set(dict ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.dict)
  if(ARG_CORPUS)
    cmake_path(ABSOLUTE_PATH ARG_CORPUS OUTPUT_VARIABLE corpus)
  endif()
  if(ARG_DICT)
    cmake_path(ABSOLUTE_PATH ARG_DICT OUTPUT_VARIABLE dict)
  endif()
  if(NOT EXISTS ${corpus})
    set(corpus "")
  endif()
  if(NOT EXISTS ${dict})
    set(dict "")
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_FUZZ_LIST "${name}\t${corpus}\t${dict}\n")
endfunction()

# Writes build/fuzz_targets.tsv: one line per fuzz target (name, seed folder, dictionary).
function(qv_write_fuzz_list)
  if(NOT QV_FUZZ)
    return()
  endif()
  get_property(lines GLOBAL PROPERTY QV_FUZZ_LIST)
  string(REPLACE ";" "" lines "${lines}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.tsv "${lines}")
endfunction()
