# The web page in headless Chromium and Firefox, its frames against the headless backend's
# capture of the same frames. The tests build the page first (tools/run-web --build-only, into
# build/web/ of the source tree). Sanitizer builds leave them out: the page is built by
# Emscripten either way.
find_program(VELORIN_EMCC emcc PATHS /usr/bin NO_DEFAULT_PATH)
find_program(VELORIN_CHROMIUM chromium PATHS /usr/bin NO_DEFAULT_PATH)
find_program(VELORIN_CHROMEDRIVER chromedriver PATHS /usr/bin NO_DEFAULT_PATH)
if(VELORIN_SANITIZE)
elseif(VELORIN_EMCC AND VELORIN_CHROMIUM AND VELORIN_CHROMEDRIVER AND EXISTS /usr/bin/python3)
    add_test(NAME web_page_build COMMAND ${CMAKE_SOURCE_DIR}/tools/run-web --build-only)
    set_tests_properties(web_page_build PROPERTIES FIXTURES_SETUP web_page TIMEOUT 600)
    # Debian's python3-selenium is for the system's Python.
    add_test(NAME web_page_chromium
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/web_test.py ${CMAKE_SOURCE_DIR}/build/web
            ${velorin_program_files})
    # Alone, so that a busy machine does not make the page pass over frames.
    set_tests_properties(web_page_chromium PROPERTIES FIXTURES_REQUIRED web_page RUN_SERIAL TRUE TIMEOUT 300)
    # The same page in Firefox, through the WebDriver BiDi it serves itself (no geckodriver).
    find_program(VELORIN_FIREFOX firefox-esr PATHS /usr/bin NO_DEFAULT_PATH)
    if(VELORIN_FIREFOX)
        add_test(NAME web_page_firefox
            COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/web_firefox_test.py ${CMAKE_SOURCE_DIR}/build/web
                $<TARGET_FILE:velorin1> $<TARGET_FILE:velorin2> $<TARGET_FILE:velorin3> $<TARGET_FILE:velorin4>)
        set_tests_properties(web_page_firefox PROPERTIES FIXTURES_REQUIRED web_page RUN_SERIAL TRUE TIMEOUT 300)
    else()
        message(STATUS "Web page test in Firefox left out: it needs firefox-esr and python3-websocket (tools/setup)")
    endif()
else()
    message(STATUS "Web page tests left out: they need emscripten, chromium and chromium-driver (tools/setup)")
endif()

# tools/run-web's usage: asked for, it is no error, and it names the options that serve the page.
add_test(NAME run_web_usage
    COMMAND bash -c "usage=$(\"$0\" --help) && [[ $usage == *'--port N'* && $usage == *'--host ADDRESS'* ]]"
        ${CMAKE_SOURCE_DIR}/tools/run-web)
