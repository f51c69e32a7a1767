# Every file the program reads as an input is opened by one routine,
# OpenInputFile (src/core/storage/InputLimits.cpp), which refuses what is
# not a regular file (a FIFO would block for ever, a device never ends) and
# bounds the size before a byte is read. Run with
#   cmake -DSOURCE_DIR=<src> -P inputs.cmake
# It fails on any other place that opens a file for reading by itself: a
# `.open(QIODevice::ReadOnly` or a QImageReader given a file name.

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "SOURCE_DIR must name the src folder (given: '${SOURCE_DIR}')")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(GAZETA_INPUT_GATE "core/storage/InputLimits.cpp")

set(failures 0)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
foreach(source IN LISTS sources)
    if(source STREQUAL GAZETA_INPUT_GATE)
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "\\.open\\(QIODevice::ReadOnly"
           OR line MATCHES "QImageReader [A-Za-z_]+\\([^&)]")
            message(SEVERE_WARNING "src/${source}:${number}: a file opened for reading outside "
                                   "OpenInputFile (storage/InputLimits.h): ${line}")
            math(EXPR failures "${failures} + 1")
        endif()
    endforeach()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} input(s) read around OpenInputFile")
endif()
message(STATUS "Every input file goes through OpenInputFile")
