add_executable(keyboard_tests keyboard_test.cpp)
# SDL only for its scancode names: the host-key mapping is tested without a window.
target_link_libraries(keyboard_tests PRIVATE test_support window PkgConfig::SDL2 GTest::gtest_main)
gtest_discover_tests(keyboard_tests DISCOVERY_TIMEOUT 60)

# One vocabulary of key names: the PC's table, the script's keys and --lock-keys in the window
# and the terminal.
add_executable(key_names_test key_names_test.cpp)
target_link_libraries(key_names_test PRIVATE script window terminal PkgConfig::SDL2 GTest::gtest_main)
gtest_discover_tests(key_names_test DISCOVERY_TIMEOUT 60)
