# The include check at build time: the includes fixture without its planted header configures
# and builds; then one of its logic files gains a backend's include, and the build must fail,
# naming it. cmake -DVELORIN_SOURCE_DIR=... -DWORK=folder -P includes_build.cmake
set(fixture ${CMAKE_CURRENT_LIST_DIR}/includes)
file(REMOVE_RECURSE ${WORK})
file(COPY ${fixture}/CMakeLists.txt ${fixture}/corner ${fixture}/programs DESTINATION ${WORK}/source)

function(run what expect_success)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expect_success AND NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed:\n${output}")
    elseif(NOT expect_success AND result EQUAL 0)
        message(FATAL_ERROR "${what} passed, but should have failed:\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

run("the clean fixture's configure" TRUE
    ${CMAKE_COMMAND} -S ${WORK}/source -B ${WORK}/build -DVELORIN_SOURCE_DIR=${VELORIN_SOURCE_DIR})
run("the clean fixture's build" TRUE ${CMAKE_COMMAND} --build ${WORK}/build)
file(APPEND ${WORK}/source/corner/allowed.cpp "#include \"platform/terminal/terminal.h\"\n")
run("the build after corner/allowed.cpp gained a backend's include" FALSE ${CMAKE_COMMAND} --build ${WORK}/build)
if(NOT output MATCHES "corner/allowed.cpp includes platform/terminal/terminal.h")
    message(FATAL_ERROR "the failed build does not name the include:\n${output}")
endif()
