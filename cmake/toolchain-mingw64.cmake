# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix-thread
# compilers, so std::thread and std::mutex work). The Windows builds of the
# libraries the engine uses live in KIVE_WIN_DEPS (scripts/build-windows makes
# them); they are found there and in the MinGW sysroot, never on the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT KIVE_WIN_DEPS AND DEFINED ENV{KIVE_WIN_DEPS})
  set(KIVE_WIN_DEPS $ENV{KIVE_WIN_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${KIVE_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers from the Windows libraries only.
if(KIVE_WIN_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${KIVE_WIN_DEPS}/lib/pkgconfig:/usr/${MINGW_TRIPLE}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Programs of this build run on the build machine through Wine (CTest, the
# build's tool steps): the top-level CMakeLists.txt sets the emulator once it
# knows where the DLLs are.
