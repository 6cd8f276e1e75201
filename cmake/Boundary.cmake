# The platform boundary as a build fact: the programs' logic links and includes the emulated PC
# and nothing else of the platform.
#
# velorin_allow_links(TARGETS ... ALLOWED ...) walks each target's link libraries, direct and
# through every library of ours that it links, and stops the configure step at the first one
# that is not ALLOWED. An allowed imported target (Threads::Threads, a test framework) is not
# walked: what it brings is its package's or the toolchain's (-pthread, say, or nothing).
#
# velorin_check_includes(ROOT dir FOLDERS ...) reads every .h and .cpp file under the folders
# of ROOT for an #include of platform/ other than platform/pc/; files named *_main.cpp are the
# executables and may include any of the platform. A violation stops the configure step, and
# after it the build: the target boundary_includes reads the files again when one changes.
# The same file as a script (cmake -DVELORIN_CHECK_ROOT=dir -DVELORIN_CHECK_FOLDERS=a,b -P
# Boundary.cmake) is that target's check.

function(_velorin_walk_links root target chain allowed seen_out)
    set(seen ${${seen_out}})
    get_target_property(type ${target} TYPE)
    set(properties INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND properties LINK_LIBRARIES)
    endif()
    foreach(property ${properties})
        get_target_property(links ${target} ${property})
        if(NOT links)
            continue()
        endif()
        foreach(link ${links})
            # $<LINK_ONLY:x> is how a static library's private links reach its users.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(link IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${link})
            if(NOT link IN_LIST allowed)
                list(JOIN allowed ", " names)
                message(FATAL_ERROR "${root} reaches ${link}, which is not on its allow-list:\n"
                    "  ${chain} -> ${link}\nIt may link only ${names}.")
            endif()
            if(TARGET ${link})
                get_target_property(imported ${link} IMPORTED)
                if(NOT imported)
                    _velorin_walk_links(${root} ${link} "${chain} -> ${link}" "${allowed}" seen)
                endif()
            endif()
        endforeach()
    endforeach()
    set(${seen_out} ${seen} PARENT_SCOPE)
endfunction()

function(velorin_allow_links)
    cmake_parse_arguments(ARG "" "" "TARGETS;ALLOWED" ${ARGN})
    foreach(target ${ARG_TARGETS})
        set(seen)
        _velorin_walk_links(${target} ${target} ${target} "${ARG_ALLOWED}" seen)
    endforeach()
endfunction()

# The .h and .cpp files under root's folders that the include rule covers, in out.
function(_velorin_logic_files root folders out)
    set(patterns)
    foreach(folder ${folders})
        list(APPEND patterns ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
    endforeach()
    # A new file configures again; a changed one is the build's to read (boundary_includes).
    if(CMAKE_SCRIPT_MODE_FILE)
        file(GLOB_RECURSE files ${patterns})
    else()
        file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
    endif()
    list(FILTER files EXCLUDE REGEX "_main\\.cpp$")
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# Every include of platform/ but platform/pc/ in the files, one message for them all.
function(_velorin_scan_includes root folders)
    _velorin_logic_files(${root} "${folders}" files)
    set(found)
    foreach(file ${files})
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/")
        foreach(line ${includes})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*).*$" "\\1" path "${line}")
            if(NOT path MATCHES "^platform/pc/" OR path MATCHES "\\.\\.")
                file(RELATIVE_PATH shown ${root} ${file})
                string(APPEND found "\n  ${shown} includes ${path}")
            endif()
        endforeach()
    endforeach()
    if(found)
        list(JOIN folders "/, " names)
        message(FATAL_ERROR "the logic includes the emulated PC alone (platform/pc/), but:${found}\n"
            "The logic is ${names}/; a *_main.cpp is an executable, which may include any of the platform.")
    endif()
endfunction()

function(velorin_check_includes)
    cmake_parse_arguments(ARG "" "ROOT" "FOLDERS" ${ARGN})
    _velorin_scan_includes(${ARG_ROOT} "${ARG_FOLDERS}")
    _velorin_logic_files(${ARG_ROOT} "${ARG_FOLDERS}" files)
    list(JOIN ARG_FOLDERS "," folders)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/boundary_includes.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DVELORIN_CHECK_ROOT=${ARG_ROOT} -DVELORIN_CHECK_FOLDERS=${folders}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${files} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        COMMENT "The logic's includes against the boundary"
        VERBATIM)
    add_custom_target(boundary_includes ALL DEPENDS ${stamp})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED VELORIN_CHECK_ROOT)
    string(REPLACE "," ";" folders "${VELORIN_CHECK_FOLDERS}")
    _velorin_scan_includes(${VELORIN_CHECK_ROOT} "${folders}")
endif()
