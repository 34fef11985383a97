# The interpreter line of the command's launcher: Python started by env with SIGINT blocked, where
# env can (GNU coreutils 8.31 on). A SIGINT that comes while the interpreter starts then waits for
# the launcher's first lines, which give it its default action back and let it through, instead of
# raising KeyboardInterrupt inside Python's own start (a fatal error, or a traceback).
find_program(NBRMAPC_ENV_PROGRAM env)
mark_as_advanced(NBRMAPC_ENV_PROGRAM)
set(NBRMAPC_LAUNCHER_INTERPRETER "${Python3_EXECUTABLE}")
if(NBRMAPC_ENV_PROGRAM AND NOT Python3_EXECUTABLE MATCHES " ")
    execute_process(COMMAND ${NBRMAPC_ENV_PROGRAM} --block-signal=INT true
        RESULT_VARIABLE env_blocks OUTPUT_QUIET ERROR_QUIET)
    if(env_blocks EQUAL 0)
        set(NBRMAPC_LAUNCHER_INTERPRETER "${NBRMAPC_ENV_PROGRAM} -S --block-signal=INT ${Python3_EXECUTABLE}")
    endif()
endif()
