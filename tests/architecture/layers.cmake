# The shape of the program, checked: run with
#   cmake -DCORE_DIR=<src/core> -DCLI=<gazeta-cli> [-DREADELF=<readelf>] [-DOBJDUMP=<objdump>] -P layers.cmake
#
# 1. Inside src/core, every folder stands on a rung of a ladder. A file may
#    include the files of its own folder and of folders on lower rungs only:
#    never a folder above it, nor another folder of its own rung. Every
#    include that climbs is printed with its file; a folder that is not on
#    the ladder is refused too, so that a new one is given its place here.
# 2. The command-line program links the core alone: its dynamic section
#    names no widget library.

set(GAZETA_RUNGS
    storage 0
    app 1
    reference 2 search 2 queries 2
    main 3
    exchange 4 output 4 maintenance 4)

if(NOT CORE_DIR OR NOT IS_DIRECTORY "${CORE_DIR}")
    message(FATAL_ERROR "CORE_DIR must name the src/core folder (given: '${CORE_DIR}')")
endif()
get_filename_component(CORE_DIR "${CORE_DIR}" ABSOLUTE)
get_filename_component(SOURCE_ROOT "${CORE_DIR}/../.." ABSOLUTE)

function(gazeta_rung folder out)
    list(FIND GAZETA_RUNGS "${folder}" at)
    if(at EQUAL -1)
        set(${out} "" PARENT_SCOPE)
    else()
        math(EXPR at "${at} + 1")
        list(GET GAZETA_RUNGS ${at} rung)
        set(${out} ${rung} PARENT_SCOPE)
    endif()
endfunction()

set(failures 0)
file(GLOB_RECURSE sources RELATIVE "${CORE_DIR}" "${CORE_DIR}/*.h" "${CORE_DIR}/*.cpp")
list(SORT sources)
foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${SOURCE_ROOT}" "${CORE_DIR}/${source}")
    string(FIND "${source}" "/" slash)
    if(slash EQUAL -1)
        message(NOTICE "${shown}: a file outside the folders of the ladder")
        math(EXPR failures "${failures} + 1")
        continue()
    endif()
    string(SUBSTRING "${source}" 0 ${slash} folder)
    gazeta_rung("${folder}" rung)
    if(rung STREQUAL "")
        message(NOTICE "${shown}: the folder ${folder}/ is not on the ladder (storage, app, "
                       "reference/search/queries, main, exchange/output/maintenance)")
        math(EXPR failures "${failures} + 1")
        continue()
    endif()
    file(STRINGS "${CORE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
        string(FIND "${included}" "/" cut)
        if(cut EQUAL -1)
            continue() # a file beside it, or a generated header
        endif()
        string(SUBSTRING "${included}" 0 ${cut} other)
        if(other STREQUAL folder)
            continue()
        endif()
        gazeta_rung("${other}" otherRung)
        if(otherRung STREQUAL "")
            continue() # not a folder of the core
        endif()
        if(otherRung GREATER_EQUAL rung)
            message(NOTICE "${shown}: #include \"${included}\" (${folder} -> ${other} climbs the ladder)")
            math(EXPR failures "${failures} + 1")
        endif()
    endforeach()
endforeach()
list(LENGTH sources count)

# The command line and the widget library.
if(NOT CLI OR NOT EXISTS "${CLI}")
    message(NOTICE "The command-line program is missing: '${CLI}'")
    math(EXPR failures "${failures} + 1")
else()
    if(READELF)
        execute_process(COMMAND "${READELF}" -d "${CLI}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
    elseif(OBJDUMP)
        execute_process(COMMAND "${OBJDUMP}" -p "${CLI}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
    else()
        set(rc "neither readelf nor objdump was found")
    endif()
    if(NOT rc EQUAL 0)
        message(NOTICE "The dynamic section of ${CLI} cannot be read: ${rc}")
        math(EXPR failures "${failures} + 1")
    elseif(dynamic MATCHES "(libQt[0-9]*Widgets[^] \t\r\n]*)")
        message(NOTICE "${CLI} links ${CMAKE_MATCH_1}: the command line must link the core alone, "
                       "without the widget library")
        math(EXPR failures "${failures} + 1")
    endif()
endif()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} breach(es) of the architecture")
endif()
message(STATUS "${count} files of src/core keep to the ladder; ${CLI} links no widget library")
