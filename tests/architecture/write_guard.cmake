# Every file the program writes is opened by the write guard
# (src/core/storage/WriteGuard.cpp). Run with
#   cmake -DSOURCE_DIR=<src> -P write_guard.cmake
#
# Every line of src/ that opens, creates, copies or renames a file by any
# other means is printed with its file, and the check fails. Writing into
# memory stays open: a device opened for writing is accepted when it is a
# QBuffer or a QByteArray declared in the same file, and a picture or a PDF
# may be saved into a device ("save(&device"), which only the guard opens on
# a file. The few lines where a library writes by name into a file the guard
# created are listed below, each with its reason.

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "SOURCE_DIR must name the src folder (given: '${SOURCE_DIR}')")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The guard itself.
set(GUARD_FILE "core/storage/WriteGuard.cpp")

# file | what the line holds | why it is not a way around the guard
set(ALLOWED
    "core/main/Cabinet.cpp|g_file_create|the partial archive, checked by the guard, then created exclusively (never through a link)"
    "core/main/Cabinet.cpp|gcab_cabinet_extract|members go to a new private folder, their names are checked, links refused"
    "core/storage/Database.cpp|VACUUM INTO|the engine writes the copy into the guard's new temporary file"
    "gui/toolkit/Dialogs.cpp|PrintToFile|the print dialog's file is checked by the guard before printing"
    "gui/toolkit/ScriptedDialogs.cpp|setOutputFileName|the scripted print dialog of the tests, checked as the real one")

# Ways of writing a file, as regular expressions on one line.
set(WRITES
    "QSaveFile"
    "QTemporaryFile"
    "(QIODevice|QFile|QFileDevice)::(WriteOnly|ReadWrite|Append|Truncate|NewOnly)"
    "(^|[^A-Za-z0-9_])(std::)?(o|)fstream[^A-Za-z0-9_]"
    "fopen[ \t]*\\([^,]*,[ \t]*\"[^\"]*[wa+]"
    "O_(WRONLY|RDWR|CREAT|APPEND|TRUNC)"
    "(\\.|->)save[ \t]*\\([ \t]*[^)&* \t]"
    "(^|[^A-Za-z0-9_])rename[ \t]*\\("
    "QFile::(copy|link)"
    "(\\.|->)copy[ \t]*\\([ \t]*([^)Q0-9 \t]|Q[^R])"
    "(\\.|->)link[ \t]*\\("
    "filesystem::(copy|copy_file|rename|create_symlink|create_hard_link|resize_file)"
    "QPdfWriter[ \t]*[A-Za-z_]*[ \t]*[({][ \t]*[^&) \t]"
    "setOutputFileName"
    "PrintToFile"
    "QTextDocumentWriter"
    "g_file_(create|replace|append_to|copy|move|set_contents|new_tmp)"
    "gcab_cabinet_extract"
    "VACUUM INTO")

set(failures 0)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
foreach(source IN LISTS sources)
    if(source STREQUAL GUARD_FILE)
        continue()
    endif()
    file(READ "${SOURCE_DIR}/${source}" content)
    # The in-memory devices of the file.
    string(REGEX MATCHALL "Q(Buffer|ByteArray)[ \t]+[A-Za-z_][A-Za-z0-9_]*" declared "${content}")
    set(memory "")
    foreach(declaration IN LISTS declared)
        string(REGEX REPLACE "^Q(Buffer|ByteArray)[ \t]+" "" name "${declaration}")
        list(APPEND memory "${name}")
    endforeach()
    # One list item per line, empty lines kept: the characters a CMake list
    # gives a meaning to are masked first.
    string(REPLACE ";" "<semicolon>" masked "${content}")
    string(REPLACE "[" "<open>" masked "${masked}")
    string(REPLACE "]" "<close>" masked "${masked}")
    string(REPLACE "\\" "<backslash>" masked "${masked}")
    string(REPLACE "\n" ";" lines "${masked}")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        # Comments say what they like.
        string(REGEX REPLACE "(^|[ \t{}]|<semicolon>)//.*$" "\\1" code "${line}")
        string(REGEX REPLACE "^[ \t]*\\*.*$" "" code "${code}")
        set(hit "")
        foreach(pattern IN LISTS WRITES)
            if(code MATCHES "${pattern}")
                set(hit "${pattern}")
                break()
            endif()
        endforeach()
        if(hit STREQUAL "")
            continue()
        endif()
        set(inMemory FALSE)
        foreach(name IN LISTS memory)
            if(code MATCHES "(^|[^A-Za-z0-9_])${name}[ \t]*\\.[ \t]*open[ \t]*\\(" OR
               code MATCHES "\\([ \t]*&${name}[ \t]*,")
                set(inMemory TRUE)
            endif()
        endforeach()
        if(inMemory)
            continue()
        endif()
        set(allowed FALSE)
        foreach(entry IN LISTS ALLOWED)
            string(REPLACE "|" ";" parts "${entry}")
            list(GET parts 0 allowedFile)
            list(GET parts 1 allowedText)
            if(source STREQUAL allowedFile)
                string(FIND "${code}" "${allowedText}" at)
                if(at GREATER -1)
                    set(allowed TRUE)
                endif()
            endif()
        endforeach()
        if(allowed)
            continue()
        endif()
        string(STRIP "${line}" shownLine)
        string(REPLACE "<semicolon>" ";" shownLine "${shownLine}")
        string(REPLACE "<open>" "[" shownLine "${shownLine}")
        string(REPLACE "<close>" "]" shownLine "${shownLine}")
        string(REPLACE "<backslash>" "\\" shownLine "${shownLine}")
        message(NOTICE "src/${source}:${number}: a file written around the write guard: ${shownLine}")
        math(EXPR failures "${failures} + 1")
    endforeach()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} write(s) around the write guard (storage/WriteGuard.h: GuardedFile, "
                        "WriteGuardedFile, CopyGuardedFile, MoveGuardedFile)")
endif()
list(LENGTH sources count)
message(STATUS "${count} files of src/ write files through the write guard only")
