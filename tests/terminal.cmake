add_executable(terminal_test terminal_test.cpp)
target_link_libraries(terminal_test PRIVATE terminal GTest::gtest_main)
gtest_discover_tests(terminal_test DISCOVERY_TIMEOUT 60)

# The built programs in a pseudo-terminal, the screen read by Debian's terminal emulator
# library (python3-pyte), which is the system interpreter's.
find_program(VELORIN_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_test(NAME terminal_pty
    COMMAND ${VELORIN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/terminal_test.py
        ${velorin_program_files})
set_tests_properties(terminal_pty PROPERTIES TIMEOUT 600)
