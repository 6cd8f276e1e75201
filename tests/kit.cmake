# The backend kit's portable rules, without a backend, and its files in a folder of the test's own.
add_executable(kit_test numbered_names_test.cpp files_test.cpp state_words_test.cpp)
target_link_libraries(kit_test PRIVATE backend_kit GTest::gtest_main)
gtest_discover_tests(kit_test DISCOVERY_TIMEOUT 60)
