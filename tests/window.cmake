# The window backend under Xvfb with real key events; needs Xvfb, xdotool and libX11.
add_test(NAME window_xvfb
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window_test.py
        $<TARGET_FILE:velorin1> $<TARGET_FILE:velorin2> $<TARGET_FILE:velorin3> $<TARGET_FILE:velorin4>)
set_tests_properties(window_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
