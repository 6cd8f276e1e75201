# The window backend under Xvfb with real key events; needs Xvfb, xdotool and libX11, and
# evilwm for full screen.
add_test(NAME window_xvfb
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window_test.py
        ${velorin_program_files})
add_test(NAME window_features_xvfb
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window_features_test.py
        ${velorin_program_files})
add_test(NAME look_xvfb
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/look_test.py
        ${velorin_program_files})
set_tests_properties(window_xvfb window_features_xvfb look_xvfb PROPERTIES TIMEOUT 240)
if(VELORIN_SANITIZE MATCHES "thread")
    # Without a GPU, SDL's OpenGL renderer runs on Mesa's software rasteriser, whose worker
    # threads synchronise in ways the race detector cannot see from an uninstrumented library.
    # SDL's own software renderer keeps every thread in the process ours.
    set_tests_properties(window_xvfb window_features_xvfb look_xvfb PROPERTIES
        ENVIRONMENT "SDL_RENDER_DRIVER=software;SDL_FRAMEBUFFER_ACCELERATION=0")
endif()

add_executable(scaling_test scaling_test.cpp)
target_link_libraries(scaling_test PRIVATE window GTest::gtest_main)
gtest_discover_tests(scaling_test DISCOVERY_TIMEOUT 60)
