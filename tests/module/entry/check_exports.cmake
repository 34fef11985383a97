# Fails unless `nm -D --defined-only` on MODULE lists exactly the two entry functions.
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(symbols "")
foreach(line IN LISTS lines)
    # "address type name": keep "type name".
    string(REGEX REPLACE "^[0-9a-fA-F]+ +" "" symbol "${line}")
    list(APPEND symbols "${symbol}")
endforeach()
list(SORT symbols)
set(expected "T plgFunction" "T plgfilerequiredapiversion")
if(NOT symbols STREQUAL expected)
    message(FATAL_ERROR "The plug-in exports [${symbols}], expected exactly [${expected}]")
endif()
message(STATUS "exports: ${symbols}")
