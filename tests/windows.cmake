# The Windows build under Wine: built first by tools/build-windows (MinGW-w64, into build/windows/
# of the source tree, and its zip), then its programs run in one Wine prefix for the run, made
# fresh in this build folder and removed at the end; the tests that use it take turns. Left out
# of sanitizer builds (the Windows build is built one way) and where MinGW-w64 or Wine is missing.
# The text screen that the Windows window shows the closing text on, as the console writes it.
add_executable(text_screen_test text_screen_test.cpp)
target_link_libraries(text_screen_test PRIVATE window_common GTest::gtest_main)
gtest_discover_tests(text_screen_test DISCOVERY_TIMEOUT 60)

find_program(VELORIN_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(VELORIN_WINE wine)
find_program(VELORIN_WINESERVER wineserver)
find_program(VELORIN_XVFB Xvfb)
find_program(VELORIN_XDOTOOL xdotool)
set(windows_python /usr/bin/python3)
execute_process(COMMAND ${windows_python} -c "import PIL" RESULT_VARIABLE no_pil OUTPUT_QUIET ERROR_QUIET)
if(VELORIN_SANITIZE)
elseif(VELORIN_MINGW_CXX AND VELORIN_WINE AND VELORIN_WINESERVER AND VELORIN_XVFB AND VELORIN_XDOTOOL
       AND no_pil EQUAL 0)
    set(windows_build ${CMAKE_SOURCE_DIR}/build/windows)
    set(wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix)
    add_test(NAME windows_build COMMAND ${CMAKE_SOURCE_DIR}/tools/build-windows)
    set_tests_properties(windows_build PROPERTIES FIXTURES_SETUP windows_build TIMEOUT 900)
    add_test(NAME windows_wine_prefix
        COMMAND ${windows_python} ${CMAKE_CURRENT_SOURCE_DIR}/windows_common.py boot ${wine_prefix})
    add_test(NAME windows_wine_prefix_removed
        COMMAND ${windows_python} ${CMAKE_CURRENT_SOURCE_DIR}/windows_common.py remove ${wine_prefix})
    set_tests_properties(windows_wine_prefix PROPERTIES FIXTURES_SETUP windows_wine TIMEOUT 300
        RESOURCE_LOCK wine_prefix)
    set_tests_properties(windows_wine_prefix_removed PROPERTIES FIXTURES_CLEANUP windows_wine TIMEOUT 120
        RESOURCE_LOCK wine_prefix)

    set(linux_programs $<TARGET_FILE:velorin1> $<TARGET_FILE:velorin2> $<TARGET_FILE:velorin3> $<TARGET_FILE:velorin4>)
    add_test(NAME windows_headless
        COMMAND ${windows_python} ${CMAKE_CURRENT_SOURCE_DIR}/windows_headless_test.py ${wine_prefix}
            ${windows_build}/programs ${linux_programs})
    set_tests_properties(windows_headless PROPERTIES TIMEOUT 300)

    # The zip in a prefix of its own, made fresh as a user's would be.
    add_test(NAME windows_zip
        COMMAND ${windows_python} ${CMAKE_CURRENT_SOURCE_DIR}/windows_zip_test.py
            ${windows_build}/velorin-${PROJECT_VERSION}-windows-x86_64.zip)
    set_tests_properties(windows_zip PROPERTIES FIXTURES_REQUIRED windows_build TIMEOUT 300)

    # The window on an Xvfb of its own, with real key events.
    add_test(NAME windows_window
        COMMAND ${windows_python} ${CMAKE_CURRENT_SOURCE_DIR}/windows_window_test.py ${wine_prefix}
            ${windows_build}/programs ${linux_programs})
    set_tests_properties(windows_window PROPERTIES TIMEOUT 600)

    # The programs as screensavers (.scr), with Windows' command lines.
    add_test(NAME windows_saver
        COMMAND ${windows_python} ${CMAKE_CURRENT_SOURCE_DIR}/windows_saver_test.py ${wine_prefix}
            ${windows_build}/programs)
    set_tests_properties(windows_saver PROPERTIES TIMEOUT 600)

    set(windows_tests windows_headless windows_window windows_saver)
    set_tests_properties(${windows_tests} PROPERTIES FIXTURES_REQUIRED "windows_build;windows_wine"
        RESOURCE_LOCK wine_prefix)
    # tools/run-tests runs them as a step of their own.
    set_tests_properties(windows_build windows_wine_prefix windows_wine_prefix_removed windows_zip ${windows_tests}
        PROPERTIES LABELS windows)
else()
    message(STATUS "Windows tests left out: they need g++-mingw-w64-x86-64-posix, wine, xvfb, xdotool and python3-pil"
        " (tools/setup)")
endif()
