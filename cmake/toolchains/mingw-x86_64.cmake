# Cross-compiling for Windows (x86_64) with Debian's MinGW-w64 compilers (POSIX threads flavour).
# QV_WINDOWS_DEPS names the folder that holds the cross-built libraries (libzip, SQLite, ...).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
