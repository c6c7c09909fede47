# Cross-building for arm64 (aarch64) with Debian's g++-aarch64-linux-gnu against a sysroot of arm64
# packages unpacked into a folder (scripts/deps --arch arm64 makes it), so that no arm64 package is
# installed beside the machine's own. Qt's moc, rcc and uic are the machine's own (QT_HOST_PATH); the
# test programs run under qemu-aarch64-static with the sysroot as its library prefix.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/Aarch64Toolchain.cmake -DLUSTRAVA_SYSROOT=DIR
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

# CMake reads this file again for each compile check, where only the listed variables survive.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUSTRAVA_SYSROOT)
if(NOT LUSTRAVA_SYSROOT AND DEFINED ENV{LUSTRAVA_SYSROOT})
    set(LUSTRAVA_SYSROOT "$ENV{LUSTRAVA_SYSROOT}")
endif()
if(NOT LUSTRAVA_SYSROOT OR NOT EXISTS "${LUSTRAVA_SYSROOT}/usr/lib/aarch64-linux-gnu")
    message(FATAL_ERROR "LUSTRAVA_SYSROOT must name a folder of unpacked arm64 packages "
                        "(scripts/deps --arch arm64 makes one)")
endif()
set(LUSTRAVA_SYSROOT "${LUSTRAVA_SYSROOT}" CACHE PATH "The arm64 packages, unpacked")

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_SYSROOT "${LUSTRAVA_SYSROOT}")
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries, headers and packages from the sysroot only; programs (moc, pkg-config) from the machine.
set(CMAKE_FIND_ROOT_PATH "${LUSTRAVA_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${LUSTRAVA_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${LUSTRAVA_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${LUSTRAVA_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The shared libraries' own dependencies are found in the sysroot at link time as well.
foreach(dir lib/aarch64-linux-gnu usr/lib/aarch64-linux-gnu)
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${LUSTRAVA_SYSROOT}/${dir}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,-rpath-link,${LUSTRAVA_SYSROOT}/${dir}")
    string(APPEND CMAKE_MODULE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${LUSTRAVA_SYSROOT}/${dir}")
endforeach()

set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# ctest (and the tests' discovery) run every test program through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${LUSTRAVA_SYSROOT}")
