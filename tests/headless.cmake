add_executable(script_test script_test.cpp)
target_link_libraries(script_test PRIVATE script GTest::gtest_main)
gtest_discover_tests(script_test DISCOVERY_TIMEOUT 60)

add_executable(indexed_png_test indexed_png_test.cpp)
target_link_libraries(indexed_png_test PRIVATE indexed_png GTest::gtest_main)
gtest_discover_tests(indexed_png_test DISCOVERY_TIMEOUT 60)

# The built programs as processes in the headless backend; a program not built yet is skipped.
set(headless_programs)
foreach(program ${VELORIN_PROGRAMS})
    if(TARGET ${program})
        list(APPEND headless_programs $<TARGET_FILE:${program}>)
    else()
        list(APPEND headless_programs ${CMAKE_BINARY_DIR}/programs/${program})
    endif()
endforeach()
add_test(NAME headless_programs
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/headless_test.py ${headless_programs})
set_tests_properties(headless_programs PROPERTIES TIMEOUT 120)
