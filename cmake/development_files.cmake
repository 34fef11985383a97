# Install rules of the development component: the host's headers, the CMake package
# (find_package(nbrmapc CONFIG)) and the pkg-config file, for C++ hosts of the plug-in.
include(CMakePackageConfigHelpers)

# Under include/nbrmapc/, so that the generic folder names (hv/, host/, qzfl/) stay ours.
set(NBRMAPC_INSTALL_INCLUDEDIR include/nbrmapc)
install(DIRECTORY libhv/include/hv libqzfl/include/qzfl DESTINATION ${NBRMAPC_INSTALL_INCLUDEDIR}
    COMPONENT development FILES_MATCHING PATTERN "*.hpp")
install(DIRECTORY module/host DESTINATION ${NBRMAPC_INSTALL_INCLUDEDIR}
    COMPONENT development FILES_MATCHING PATTERN "*.hpp")

set(cmake_package_dir lib/cmake/nbrmapc)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/nbrmapcConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/nbrmapcConfigVersion.cmake
    DESTINATION ${cmake_package_dir} COMPONENT development)

# Both descriptions name the libraries' folder, which is chosen at install time; each finds
# the prefix from its own place, so an installed tree may be moved.
install(CODE "
    set(includedir ${NBRMAPC_INSTALL_INCLUDEDIR})
    set(libdir \${nbrmapc_package_dir})
    set(version ${PROJECT_VERSION})
    set(destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    message(STATUS \"Installing: \${destination}/${cmake_package_dir}/nbrmapcConfig.cmake\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/nbrmapcConfig.cmake.in\"
        \"\${destination}/${cmake_package_dir}/nbrmapcConfig.cmake\" @ONLY)
    message(STATUS \"Installing: \${destination}/lib/pkgconfig/nbrmapc.pc\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/nbrmapc.pc.in\" \"\${destination}/lib/pkgconfig/nbrmapc.pc\" @ONLY)"
    COMPONENT development)
