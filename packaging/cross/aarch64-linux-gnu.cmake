# Cross-building for arm64 on an amd64 Debian machine: Debian's aarch64 cross compiler,
# the target's libraries from a sysroot of Debian's own arm64 packages, and Qt's code
# generators (moc, rcc, uic) from the build machine's Qt.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=packaging/cross/aarch64-linux-gnu.cmake \
#         -DSETZARNEL_SYSROOT=/path/to/sysroot ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(SETZARNEL_SYSROOT "$ENV{SETZARNEL_SYSROOT}" CACHE PATH "Root of the arm64 packages")
if(NOT SETZARNEL_SYSROOT OR NOT EXISTS "${SETZARNEL_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "SETZARNEL_SYSROOT must name a root holding Debian's arm64 libraries "
                      "(scripts/packaging/arm64-sysroot.sh makes one)")
endif()
# Try-compiles see a fresh cache: hand the root on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SETZARNEL_SYSROOT)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_SYSROOT "${SETZARNEL_SYSROOT}")
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_FIND_ROOT_PATH "${SETZARNEL_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${SETZARNEL_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${SETZARNEL_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${SETZARNEL_SYSROOT}/usr/share/pkgconfig")

set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Debian's name for the architecture: the package's, and the one dpkg-buildflags and
# dpkg-shlibdeps are asked about.
set(SETZARNEL_DEB_ARCH arm64)
