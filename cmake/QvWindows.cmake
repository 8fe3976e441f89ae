# The Windows build (cross-compiled with MinGW-w64, see cmake/toolchains/): static runtime,
# the host's export names, the export-table check, and the tests that run under Wine.

# Each DLL carries its own copy of libgcc, libstdc++ and winpthread, so it needs nothing
# beside it but the system's DLLs and its sibling libraries.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
# GCC 12 reports restrict overlaps in std::basic_string copies that cannot happen (its bug
# 105329), most of all when building for 32-bit.
add_compile_options(-Wno-restrict)

# The tests that are built for Windows: those of the libraries, the boundary, the exports and
# the notifier.
set(QV_WINDOWS_TESTS
  platform_win32_test platform_http_test
  boundary_test
  codelyn_test codelyn_exports_test
  gridmove_test gridmove_exports_test
  takeport_test takeport_exports_test
  packwell_test packwell_exports_test
  notifier_files_test notifier_test lumenote_process_test notifier_windows_win32_test
  CACHE INTERNAL "")

if(QV_BUILD_TESTS)
  enable_testing()
  # Debian's googletest sources, built with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
endif()

# The tests' in-process HTTP server: the single header of scripts/windows-deps.sh, on Winsock.
add_library(cpp-httplib INTERFACE)
target_include_directories(cpp-httplib SYSTEM INTERFACE ${QV_WINDOWS_DEPS}/include/cpp-httplib)
target_link_libraries(cpp-httplib INTERFACE ws2_32)

set(QV_WINDOWS_EXPORT_LISTS ${CMAKE_CURRENT_LIST_DIR}/windows)

# Every deliverable (the DLLs whose export tables are checked, and lumenote.exe), without the
# test programs: what a machine that cannot run this build's programs builds.
add_custom_target(windows_dlls)

# The host's names: stdcall exports without the @N decoration on 32-bit x86; after linking,
# the export table must hold exactly the names of cmake/windows/NAME.exports.
function(qv_windows_deliverable name)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${name} PRIVATE -Wl,--kill-at)
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "")
  add_dependencies(windows_dlls ${name})
  set_property(GLOBAL APPEND PROPERTY QV_WINDOWS_DELIVERABLES ${name})
  if(QV_BUILD_TESTS)
    add_test(NAME ${name}_export_table
             COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/check-exports.sh ${CMAKE_OBJDUMP}
                     $<TARGET_FILE:${name}> ${QV_WINDOWS_EXPORT_LISTS}/${name}.exports)
  endif()
endfunction()

# What scripts/package-windows.sh puts into the package: the version, the architecture and the
# deliverables' file names, one "KEY=VALUE" a line in the build folder. Called once, after every
# deliverable is declared.
function(qv_write_windows_package_manifest)
  get_property(deliverables GLOBAL PROPERTY QV_WINDOWS_DELIVERABLES)
  set(files "")
  foreach(d ${deliverables})
    string(APPEND files "FILE=$<TARGET_FILE_NAME:${d}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows-package.txt CONTENT
       "VERSION=${PROJECT_VERSION}\nARCH=${CMAKE_SYSTEM_PROCESSOR}\nOBJDUMP=${CMAKE_OBJDUMP}\n${files}")
endfunction()
