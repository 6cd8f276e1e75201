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
# The default window's drawing under each SDL_RENDER_DRIVER; the test sets the variable itself.
add_test(NAME render_env_xvfb
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/render_env_test.py
        ${velorin_program_files})
set_tests_properties(render_env_xvfb PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77)
set_tests_properties(window_xvfb window_features_xvfb look_xvfb PROPERTIES TIMEOUT 240)

# The programs drawn into windows that others own and run by the real XScreenSaver daemon (as an
# unprivileged user, which root makes), under Xvfb; PIL, which reads the headless frames that the
# screen is matched against, is the system interpreter's.
find_program(VELORIN_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_test(NAME saver_xvfb
    COMMAND ${VELORIN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/saver_test.py
        $<TARGET_FILE:velorin1> $<TARGET_FILE:velorin2> $<TARGET_FILE:velorin3> $<TARGET_FILE:velorin4>)
set_tests_properties(saver_xvfb PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

if(VELORIN_SANITIZE MATCHES "thread")
    # Without a GPU, SDL's OpenGL renderer runs on Mesa's software rasteriser, whose worker
    # threads synchronise in ways the race detector cannot see from an uninstrumented library.
    # SDL's own software renderer keeps every thread in the process ours.
    set_tests_properties(window_xvfb window_features_xvfb look_xvfb PROPERTIES
        ENVIRONMENT "SDL_RENDER_DRIVER=software;SDL_FRAMEBUFFER_ACCELERATION=0")
    set_tests_properties(saver_xvfb PROPERTIES
        ENVIRONMENT "SDL_RENDER_DRIVER=software;SDL_FRAMEBUFFER_ACCELERATION=0;VELORIN_SANITIZED=1")
    # Under the race detector a frame takes tens of ms to draw: the presents then tell of the
    # build's speed, not of the pacing.
    set_tests_properties(render_env_xvfb PROPERTIES ENVIRONMENT "VELORIN_TEST_DRAWS_SLOWLY=1")
elseif(VELORIN_SANITIZE)
    set_tests_properties(saver_xvfb PROPERTIES ENVIRONMENT "VELORIN_SANITIZED=1")
endif()

# The window's parts that need no window: the picture's layout and its scaler's looks, the
# host-key map and the window's own keys (SDL for its scancode names).
add_executable(window_test scaling_test.cpp sdl_scancodes_test.cpp window_keys_test.cpp crt_look_test.cpp)
target_link_libraries(window_test PRIVATE window PkgConfig::SDL2 GTest::gtest_main)
gtest_discover_tests(window_test DISCOVERY_TIMEOUT 60)

# One vocabulary of key names: the PC's table, the script's keys and --lock-keys in the window
# and the terminal.
add_executable(key_names_test key_names_test.cpp)
target_link_libraries(key_names_test PRIVATE script window terminal PkgConfig::SDL2 GTest::gtest_main)
gtest_discover_tests(key_names_test DISCOVERY_TIMEOUT 60)

# The window on a Wayland display alone: weston on its X11 backend in an Xvfb of its own.
add_test(NAME window_wayland
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/wayland_test.py
        $<TARGET_FILE:velorin1> $<TARGET_FILE:velorin2> $<TARGET_FILE:velorin3> $<TARGET_FILE:velorin4>)
set_tests_properties(window_wayland PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77)
if(VELORIN_SANITIZE MATCHES "thread")
    # Wayland has no software renderer of SDL's for a window: Mesa's rasteriser draws there,
    # on the calling thread alone; and the decorations' fonts start a thread of their own.
    set_tests_properties(window_wayland PROPERTIES ENVIRONMENT "LP_NUM_THREADS=0;SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR=0")
endif()
