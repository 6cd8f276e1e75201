add_executable(pc_keyboard_test pc_keyboard_test.cpp)
target_link_libraries(pc_keyboard_test PRIVATE test_support GTest::gtest_main)
gtest_discover_tests(pc_keyboard_test DISCOVERY_TIMEOUT 60)
# The PC's keyboard is tested on the emulated PC alone, as the logic is.
velorin_allow_links(TARGETS pc_keyboard_test ALLOWED ${VELORIN_LOGIC_LINKS} test_support GTest::gtest GTest::gtest_main)
