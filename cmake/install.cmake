# Install rules and the Debian package: the nbrmapc package (its Python files, the _host
# extension, the plug-in and the two host libraries, all side by side) into the interpreter's
# dist-packages, and the command line into bin/.

# Debian's python3 looks for packages in /usr/lib/python3/dist-packages for the system's own and in
# /usr/local/lib/python3.X/dist-packages for the rest; another prefix has no default place of its
# own, but bin/nbrmapc finds the package wherever this says it is.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(default_python_dir lib/python3/dist-packages)
else()
    set(default_python_dir lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/dist-packages)
endif()
set(NBRMAPC_INSTALL_PYTHONDIR ${default_python_dir} CACHE STRING
    "Where the nbrmapc package is installed, relative to the install prefix or absolute")
set(NBRMAPC_INSTALL_BINDIR bin CACHE STRING "Where the nbrmapc command is installed")
set(installed_package_dir ${NBRMAPC_INSTALL_PYTHONDIR}/nbrmapc)

# Every installed library finds the others next to itself; oneTBB comes from the system.
set_target_properties(nbrmapc hv qzfl nbrmapc_python_host PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS nbrmapc hv qzfl nbrmapc_python_host
    LIBRARY DESTINATION ${installed_package_dir} COMPONENT python)
install(DIRECTORY python/nbrmapc/ DESTINATION ${installed_package_dir} COMPONENT python
    FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)

# The command: the same launcher as the build tree's, pointing at the installed package.
if(IS_ABSOLUTE ${NBRMAPC_INSTALL_PYTHONDIR})
    set(launcher_to_package ${NBRMAPC_INSTALL_PYTHONDIR})
else()
    file(RELATIVE_PATH launcher_to_package
        /prefix/${NBRMAPC_INSTALL_BINDIR} /prefix/${NBRMAPC_INSTALL_PYTHONDIR})
endif()
configure_file(python/nbrmapc-launcher.in ${CMAKE_BINARY_DIR}/install/nbrmapc @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/nbrmapc DESTINATION ${NBRMAPC_INSTALL_BINDIR} COMPONENT python)

# cpack -G DEB: a Debian package of the same files, under the same prefix. The extension is
# built for one Python version, so the package needs that one.
math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
set(CPACK_PACKAGE_NAME nbrmapc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "nbrmapc developers <nbrmapc@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "neighbourhood lookup tables on binary images, from Python and the command line")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(python_version ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
string(CONCAT CPACK_DEBIAN_PACKAGE_DEPENDS
    "python3 (>= ${python_version}), python3 (<< ${Python3_VERSION_MAJOR}.${next_minor}), "
    "python3-numpy, python3-pil, libtbb12, libhwy1, libstdc++6, libgcc-s1, libc6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-tqdm")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-skimage, python3-scipy")
set(CPACK_GENERATOR DEB)
include(CPack)
