# Read by CPack before each package it makes. A Debian package's Depends
# come from dpkg-shlibdeps (dpkg-dev), which finds the program's libraries
# with file: without them CPack only warns, and makes a package that
# declares none, which apt installs and whose program then cannot start.
if(CPACK_GENERATOR STREQUAL "DEB")
    foreach(tool dpkg-shlibdeps file)
        find_program(found_${tool} ${tool})
        if(NOT found_${tool})
            message(FATAL_ERROR "No ${tool}: without dpkg-shlibdeps (dpkg-dev) and file the Debian "
                                "package would declare no Depends; install them (tools/install-deps release-deb)")
        endif()
    endforeach()
    # Cross-built (multiarch): dpkg-shlibdeps reads the program's
    # architecture's libraries, not the build machine's.
    if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
        set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
    endif()
endif()
