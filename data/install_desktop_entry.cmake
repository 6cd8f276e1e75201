# Installs a menu entry (entry_source, made at build time with Exec=PROGRAM) into
# entry_destination. Where the programs go to a bin folder that is not on every user's PATH
# (entry_bin, a prefix of one's own), Exec names the installed program by its path, or the menu
# could not start it. Run at install time, so the prefix is the one installed into.
set(standard_bins /usr/bin /usr/local/bin /bin /usr/games /usr/local/games)
file(READ "${entry_source}" text)
get_filename_component(entry_name "${entry_source}" NAME)
list(FIND standard_bins "${entry_bin}" standard)
if(standard EQUAL -1)
    set(path "${entry_bin}")
    if(NOT path MATCHES "^[A-Za-z0-9/._+-]+$")
        # The menu entry's quoting: within double quotes, these four are escaped with a
        # backslash, which the file's own string escaping doubles.
        string(REPLACE "\\" "\\\\\\\\" path "${path}")
        foreach(special "\"" "`" "$")
            string(REPLACE "${special}" "\\\\${special}" path "${path}")
        endforeach()
        set(path "\"${path}")
        string(REGEX REPLACE "\nExec=([^ \n]+)" "\nExec=${path}/\\1\"" text "${text}")
    else()
        string(REGEX REPLACE "\nExec=([^ \n]+)" "\nExec=${path}/\\1" text "${text}")
    endif()
endif()
set(staged "${entry_stage}/${entry_name}")
file(WRITE "${staged}" "${text}")
file(INSTALL DESTINATION "${entry_destination}" TYPE FILE FILES "${staged}")
