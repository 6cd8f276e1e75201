add_executable(keyboard_tests keyboard_test.cpp)
# SDL only for its scancode names: the host-key mapping is tested without a window.
target_link_libraries(keyboard_tests PRIVATE test_support window PkgConfig::SDL2 GTest::gtest_main)
gtest_discover_tests(keyboard_tests DISCOVERY_TIMEOUT 60)
