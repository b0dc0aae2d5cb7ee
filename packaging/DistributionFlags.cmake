# Optimised builds carry Debian's hardening: fortified C library calls, the stack
# protector, a read-only relocation table bound at start-up (PIE is the compiler's default).
# The flags come from dpkg-buildflags, so they follow the distribution; its -g and -O are
# left to the build type. Release builds, which make the packages, also keep the folders
# they were built in out of the binaries, so that a rebuild elsewhere gives the same bytes.
option(SETZARNEL_HARDENING "Debian's hardening flags in optimised builds" ON)

function(setzarnel_buildflags out flag)
  set(arch_env "")
  if(SETZARNEL_DEB_ARCH)
    set(arch_env "DEB_HOST_ARCH=${SETZARNEL_DEB_ARCH}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${arch_env}
            ${DPKG_BUILDFLAGS} --get ${flag}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${flag} failed")
  endif()
  separate_arguments(value UNIX_COMMAND "${value}")
  # Debug information and optimisation belong to the build type; file paths are mapped
  # below for Release builds only, so that debugging a local build finds its sources.
  list(FILTER value EXCLUDE REGEX "^-g$|^-O[0-9sg]?$|^-ffile-prefix-map=")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Whether this build's programs carry the hardening: the package test checks it then.
set(SETZARNEL_HARDENED OFF)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(SETZARNEL_SANITIZE OR SETZARNEL_FUZZ)
  # The sanitizers check every access themselves; fortified calls would go around them.
elseif(SETZARNEL_HARDENING AND DPKG_BUILDFLAGS)
  setzarnel_buildflags(hardening_cppflags CPPFLAGS)
  setzarnel_buildflags(hardening_cxxflags CXXFLAGS)
  setzarnel_buildflags(hardening_ldflags LDFLAGS)
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  foreach(f IN LISTS hardening_cppflags hardening_cxxflags)
    add_compile_options("$<${optimised}:${f}>")
  endforeach()
  foreach(f IN LISTS hardening_ldflags)
    add_link_options("$<${optimised}:${f}>")
  endforeach()
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(SETZARNEL_HARDENED ON)
  endif()
elseif(SETZARNEL_HARDENING)
  message(STATUS "dpkg-buildflags not found: optimised builds go without Debian's hardening")
endif()

# The build folder maps after the source folder: it may lie inside it, and the last match
# wins.
add_compile_options(
  "$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
  "$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>")
