# Recordings read back by PIL (animated WebP included), headless and in the window under Xvfb.
# The first Python that has it runs the test; without one the test is skipped.
set(record_python ${Python3_EXECUTABLE})
foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
    execute_process(COMMAND ${candidate} -c "from PIL import features; assert features.check('webp_anim')"
        RESULT_VARIABLE no_pil OUTPUT_QUIET ERROR_QUIET)
    if(no_pil EQUAL 0)
        set(record_python ${candidate})
        break()
    endif()
endforeach()
add_test(NAME recording
    COMMAND ${record_python} ${CMAKE_CURRENT_SOURCE_DIR}/record_test.py
        ${velorin_program_files})
set_tests_properties(recording PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
if(VELORIN_SANITIZE MATCHES "thread")
    set_tests_properties(recording PROPERTIES TIMEOUT 900 ENVIRONMENT
        "SDL_RENDER_DRIVER=software;SDL_FRAMEBUFFER_ACCELERATION=0;VELORIN_SANITIZED=1;TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan_libraries.supp")
elseif(VELORIN_SANITIZE)
    set_tests_properties(recording PROPERTIES TIMEOUT 600 ENVIRONMENT "VELORIN_SANITIZED=1")
endif()

# The video encoder's module: loaded only for video, from the executable's own installation;
# without it, video is refused in one line and GIF still records.
add_test(NAME video_module
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/video_module_test.py ${velorin_program_files})
set_tests_properties(video_module PROPERTIES TIMEOUT 300)
if(VELORIN_SANITIZE MATCHES "thread")
    set_tests_properties(video_module PROPERTIES ENVIRONMENT
        "SDL_RENDER_DRIVER=software;SDL_FRAMEBUFFER_ACCELERATION=0;TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan_libraries.supp")
endif()

# The GIF encoder's rarer cases, read back by giflib's decoder.
find_package(GIF REQUIRED)
add_executable(gif_encoder_test gif_encoder_test.cpp)
target_link_libraries(gif_encoder_test PRIVATE record GIF::GIF GTest::gtest_main)
gtest_discover_tests(gif_encoder_test DISCOVERY_TIMEOUT 60)

# The recordings in headless Firefox and Chromium, in the plain build alone as the web page's
# tests are; a browser that is not installed fails its cases (tools/packages.txt has them).
if(NOT VELORIN_SANITIZE)
    add_test(NAME recording_browsers
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/record_browser_test.py ${velorin_program_files})
    set_tests_properties(recording_browsers PROPERTIES TIMEOUT 240 RUN_SERIAL TRUE)
endif()
