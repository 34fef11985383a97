# Run at install time: sets nbrmapc_python_dir, where the nbrmapc package goes under the prefix
# being installed to, and nbrmapc_package_dir, the package's own folder in it.
#
# The prefix is known only now (cmake --install --prefix, cpack's packaging prefix), so the
# folder is chosen here, as the interpreter the package is built for would look for it:
#   an explicit NBRMAPC_INSTALL_PYTHONDIR (relative to the prefix, or absolute) wins;
#   /usr gets lib/python3/dist-packages, where Debian's own packages go;
#   the interpreter's user base (~/.local) gets its user site, lib/pythonX.Y/site-packages;
#   any other prefix gets lib/pythonX.Y/dist-packages, which Debian's python3 reads under /usr/local.
# Expects nbrmapc_python_override, nbrmapc_python and nbrmapc_python_version to be set.

if(NOT DEFINED nbrmapc_python_dir)
    cmake_path(NORMAL_PATH CMAKE_INSTALL_PREFIX OUTPUT_VARIABLE prefix)
    string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")
    execute_process(
        COMMAND "${nbrmapc_python}" -c "import site; print(site.getuserbase()); print(site.getusersitepackages())"
        OUTPUT_VARIABLE user_places OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE asked)
    set(user_base "")
    if(asked EQUAL 0)
        string(REPLACE "\n" ";" user_places "${user_places}")
        list(GET user_places 0 user_base)
        list(GET user_places 1 user_site)
        cmake_path(NORMAL_PATH user_base)
    endif()
    if(IS_ABSOLUTE "${nbrmapc_python_override}")
        # Named from the prefix, so that DESTDIR (cpack's staging) still goes in front of it.
        file(RELATIVE_PATH nbrmapc_python_dir "${prefix}" "${nbrmapc_python_override}")
    elseif(nbrmapc_python_override)
        set(nbrmapc_python_dir "${nbrmapc_python_override}")
    elseif(prefix STREQUAL "/usr")
        set(nbrmapc_python_dir lib/python3/dist-packages)
    elseif(user_base AND prefix STREQUAL user_base)
        file(RELATIVE_PATH nbrmapc_python_dir "${user_base}" "${user_site}")
    else()
        set(nbrmapc_python_dir lib/python${nbrmapc_python_version}/dist-packages)
    endif()
    set(nbrmapc_package_dir "${nbrmapc_python_dir}/nbrmapc")
    message(STATUS "The nbrmapc package goes to ${nbrmapc_python_dir}")
endif()
