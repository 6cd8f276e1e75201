# Cross-compiling for 64-bit Windows on Debian with MinGW-w64 (g++-mingw-w64-x86-64-posix):
# the POSIX-threads compiler, which has std::thread, and everything linked in statically, so
# that each .exe runs with no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELORIN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELORIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELORIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VELORIN_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VELORIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# libstdc++, libgcc and winpthread go into the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The tests run the programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
