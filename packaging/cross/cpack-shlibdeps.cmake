# Read by cpack in a cross build: dpkg-shlibdeps, which CPack runs to derive Depends, looks
# the target's libraries up in the sysroot's package records and reads them with the
# target's objdump.
if(NOT EXISTS "${CPACK_SETZARNEL_DPKG_ADMINDIR}/status")
  message(FATAL_ERROR "no package records in ${CPACK_SETZARNEL_DPKG_ADMINDIR} "
                      "(scripts/packaging/arm64-sysroot.sh writes them)")
endif()
set(ENV{DPKG_ADMINDIR} "${CPACK_SETZARNEL_DPKG_ADMINDIR}")
set(ENV{DEB_HOST_ARCH} "${CPACK_SETZARNEL_DEB_ARCH}")
