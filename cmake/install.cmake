# Install rules and the Debian packages. The python component (package nbrmapc): the nbrmapc
# Python package with its _host extension, the plug-in and the two host libraries side by side,
# and the command line in bin/. The development component (package nbrmapc-dev): the host's
# headers, a CMake package and a pkg-config file, for C++ hosts built against that install.

# Trees configured before the folder was chosen at install time cached the default of their
# configure-time prefix here; such a value gives way to the install-time choice.
get_property(python_dir_help CACHE NBRMAPC_INSTALL_PYTHONDIR PROPERTY HELPSTRING)
if(python_dir_help STREQUAL "Where the nbrmapc package is installed, relative to the install prefix or absolute"
   AND NBRMAPC_INSTALL_PYTHONDIR MATCHES "^lib/python3(\\.[0-9]+)?/dist-packages$")
    unset(NBRMAPC_INSTALL_PYTHONDIR CACHE)
endif()
set(NBRMAPC_INSTALL_PYTHONDIR "" CACHE STRING
    "Where the nbrmapc package is installed, relative to the install prefix or absolute; empty: where the interpreter looks under the prefix given at install time")
set(NBRMAPC_INSTALL_BINDIR bin CACHE STRING "Where the nbrmapc command is installed")
set(python_version ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})

# Every component's install first decides where the package goes under the prefix in use then
# (see python_install_dir.cmake); the rules below name that place as ${nbrmapc_package_dir}.
foreach(component IN ITEMS python development)
    install(CODE "
        set(nbrmapc_python_override \"${NBRMAPC_INSTALL_PYTHONDIR}\")
        set(nbrmapc_python \"${Python3_EXECUTABLE}\")
        set(nbrmapc_python_version ${python_version})
        include(\"${CMAKE_CURRENT_LIST_DIR}/python_install_dir.cmake\")"
        COMPONENT ${component})
endforeach()

# Every installed library finds the others next to itself; oneTBB comes from the system.
set_target_properties(nbrmapc hv qzfl nbrmapc_python_host PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS nbrmapc hv qzfl nbrmapc_python_host
    LIBRARY DESTINATION "\${nbrmapc_package_dir}" COMPONENT python)
install(DIRECTORY python/nbrmapc/ DESTINATION "\${nbrmapc_package_dir}" COMPONENT python
    FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)

# The command: the same launcher as the build tree's, pointing at the installed package.
install(CODE "
    set(bin_dir \"${NBRMAPC_INSTALL_BINDIR}\")
    if(NOT IS_ABSOLUTE \"\${bin_dir}\")
        set(bin_dir \"\${CMAKE_INSTALL_PREFIX}/\${bin_dir}\")
    endif()
    file(RELATIVE_PATH launcher_to_package \"\${bin_dir}\" \"\${CMAKE_INSTALL_PREFIX}/\${nbrmapc_python_dir}\")
    set(NBRMAPC_LAUNCHER_INTERPRETER \"${NBRMAPC_LAUNCHER_INTERPRETER}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${bin_dir}/nbrmapc\")
    configure_file(\"${CMAKE_SOURCE_DIR}/python/nbrmapc-launcher.in\" \"\$ENV{DESTDIR}\${bin_dir}/nbrmapc\" @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)"
    COMPONENT python)

include(cmake/development_files.cmake)

# cpack -G DEB: one Debian package per component, under the same prefix. The extension is
# built for one Python version, so the runtime package needs that one; what is installed is
# stripped, as Debian packages are.
math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
set(CPACK_PACKAGE_NAME nbrmapc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "nbrmapc developers <nbrmapc@localhost>")
# The summary is each package's first line; the descriptions below follow it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "neighbourhood lookup tables on binary images")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL python development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME nbrmapc)
string(CONCAT CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${python_version}), python3 (<< ${Python3_VERSION_MAJOR}.${next_minor}), "
    "python3-numpy, python3-pil, libtbb12, libhwy1, libstdc++6, libgcc-s1, libc6")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-tqdm")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS
    "python3-skimage, python3-scipy, python3-dask, python3-distributed, python3-zarr")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME nbrmapc-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "nbrmapc (= ${PROJECT_VERSION}), libboost-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "cmake, pkg-config")
string(CONCAT CPACK_DEBIAN_PYTHON_DESCRIPTION
    "The nbrmapc Python package (NumPy arrays), its command line nbrmapc, the plug-in that\n"
    "applies 2-by-2 and 3-by-3 lookup tables in parallel, and the host libraries it loads with.")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "Development files for C++ hosts of the nbrmapc plug-in: the host's headers, the CMake\n"
    "package (find_package(nbrmapc CONFIG)) and the pkg-config file nbrmapc.pc, which name\n"
    "the installed host libraries and plug-in.")
set(CPACK_GENERATOR DEB)
include(CPack)
