# Names from files reach SQL through the catalogue only: run with
#   cmake -DSOURCE_DIR=<src> -P catalogue.cmake
#
# The catalogue (src/core/storage/SqlCatalogue.h) is the one door between a
# name read from a file, a setting or a stored row and a statement: a name
# becomes SQL only as a CatalogueColumn, which only the catalogue makes (its
# constructor is private), and the statement builders of queries/ take the
# catalogue, not the definition files. The compiler holds that much; this
# script holds the doors the compiler cannot see:
#
# 1. The windows hold no SQL. No string literal in src/gui is a statement
#    (SELECT, INSERT INTO, UPDATE ... SET, DELETE FROM, BEGIN, COMMIT,
#    ROLLBACK): a window calls core, where the statements stand on the
#    catalogue and the tests reach them.
# 2. The names a definition gives (FieldSpec::table and ::column) are read
#    only where they are handed to the catalogue to be looked up
#    (queries/QueryDefinition.cpp, queries/DefinitionFiles.cpp). Anywhere
#    else, reading them is the first step of splicing them into a statement.
# 3. Statements read from a file are run only from the installed definition
#    files: LoadFieldsTree, which runs the free-field captions of a field
#    tree, is called only by LoadInstalledFieldsTree (DefinitionFiles.cpp).
#    SortList.def captions, which live in the data folder, never run.
# 4. Values are written into a statement by one routine, SqlValueLiteral
#    (storage/SqlCatalogue.cpp): QuoteSqlText, which doubles apostrophes, is
#    called nowhere else (a new caller is a second value routine).
# 5. Captions read from export scripts and criteria files (and the stored
#    selection) name columns only through a catalogue: the caption lookups
#    (LookupExportField, LookupCriterion, LookupValueList) take their
#    column from catalogueColumn(), and the caption tables they read
#    (kFields, kCriteria, kArticleValueLists) hold no "TABLE.Column" text
#    that could be spliced as it stands.
#
# Each breach is printed with its file and line.

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}/core")
    message(FATAL_ERROR "SOURCE_DIR must name the src folder (given: '${SOURCE_DIR}')")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(failures 0)

# Reads a file into a list of lines, ";" and "[" "]" kept harmless, each
# line with its // comment removed.
function(gazeta_lines path out)
    file(READ "${path}" text)
    string(REPLACE ";" "<semi>" text "${text}")
    string(REPLACE "[" "<lb>" text "${text}")
    string(REPLACE "]" "<rb>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(gazeta_breach shown number text)
    message(NOTICE "${shown}:${number}: ${text}")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
endfunction()

# 1. No statement in the windows.
file(GLOB_RECURSE gui_sources "${SOURCE_DIR}/gui/*.cpp" "${SOURCE_DIR}/gui/*.h")
list(SORT gui_sources)
foreach(source IN LISTS gui_sources)
    file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${source}")
    gazeta_lines("${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        string(REGEX REPLACE "^[ \t]*//.*$" "" code "${line}")
        if(code MATCHES "\"[^\"]*(SELECT |INSERT INTO |DELETE FROM |UPDATE [A-Za-z_%0-9]+ SET |\"BEGIN\"|\"COMMIT\"|\"ROLLBACK\")"
           OR code MATCHES "\"(BEGIN|COMMIT|ROLLBACK)\"")
            gazeta_breach("${shown}" ${number} "an SQL statement in a window (move it into core)")
        endif()
    endforeach()
endforeach()

# 2 and 3. The names of a definition and the statements of a field tree.
set(names_allowed core/queries/QueryDefinition.cpp core/queries/QueryDefinition.h core/queries/DefinitionFiles.cpp)
set(tree_allowed core/queries/DefinitionFiles.cpp core/queries/DefinitionFiles.h)
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
list(SORT sources)
foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
    file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${source}")
    file(READ "${source}" whole)
    set(usesSpec FALSE)
    if(whole MATCHES "FieldSpec")
        set(usesSpec TRUE)
    endif()
    list(FIND names_allowed "${relative}" namesOk)
    list(FIND tree_allowed "${relative}" treeOk)
    gazeta_lines("${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        string(REGEX REPLACE "//.*$" "" code "${line}")
        if(usesSpec AND namesOk EQUAL -1 AND code MATCHES "[A-Za-z0-9_)]\\.(table|column)([^A-Za-z0-9_(]|$)")
            gazeta_breach("${shown}" ${number}
                          "a definition's table or column name read outside the catalogue lookup (use CatalogueField)")
        endif()
        if(treeOk EQUAL -1 AND code MATCHES "(^|[^A-Za-z0-9_])LoadFieldsTree[ \t]*\\(")
            gazeta_breach("${shown}" ${number}
                          "a field tree's statements run from outside the installed folder (use LoadInstalledFieldsTree)")
        endif()
    endforeach()
endforeach()

# 4. One value routine.
set(quote_allowed core/storage/SqlHelpers.cpp core/storage/SqlHelpers.h core/storage/SqlCatalogue.cpp)
foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
    file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${source}")
    list(FIND quote_allowed "${relative}" quoteOk)
    if(NOT quoteOk EQUAL -1)
        continue()
    endif()
    gazeta_lines("${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        string(REGEX REPLACE "//.*$" "" code "${line}")
        if(code MATCHES "(^|[^A-Za-z0-9_])QuoteSqlText[ \t]*\\(")
            gazeta_breach("${shown}" ${number} "a value quoted by hand (use SqlValueLiteral)")
        endif()
    endforeach()
endforeach()

# 5. The caption lookups and their tables.
set(caption_files "core/exchange/TextExport.cpp|LookupExportField|kFields"
                  "core/search/Criteria.cpp|LookupCriterion,LookupValueList|kCriteria,kArticleValueLists")
foreach(entry IN LISTS caption_files)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 relative)
    list(GET parts 1 lookups)
    list(GET parts 2 tables)
    string(REPLACE "," ";" lookups "${lookups}")
    string(REPLACE "," ";" tables "${tables}")
    if(NOT EXISTS "${SOURCE_DIR}/${relative}")
        gazeta_breach("src/${relative}" 0 "the caption lookups moved: update catalogue.cmake")
        continue()
    endif()
    gazeta_lines("${SOURCE_DIR}/${relative}" lines)
    set(number 0)
    set(inLookup "")
    set(lookupUses FALSE)
    set(inTable FALSE)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        string(REGEX REPLACE "//.*$" "" code "${line}")
        foreach(lookup IN LISTS lookups)
            if(code MATCHES "^bool ${lookup}\\(")
                set(inLookup "${lookup}")
                set(lookupUses FALSE)
            endif()
        endforeach()
        if(inLookup)
            if(code MATCHES "catalogueColumn\\(")
                set(lookupUses TRUE)
            endif()
            if(code MATCHES "^}")
                if(NOT lookupUses)
                    gazeta_breach("src/${relative}" ${number}
                                  "${inLookup} gives a column that does not come from the catalogue")
                endif()
                set(inLookup "")
            endif()
        endif()
        foreach(table IN LISTS tables)
            if(code MATCHES "[ \t]${table}<lb><rb>")
                set(inTable TRUE)
            endif()
        endforeach()
        if(inTable)
            if(code MATCHES "\"[A-Za-z_]+\\.[A-Za-z_<]")
                gazeta_breach("src/${relative}" ${number}
                              "a TABLE.Column text in a caption table (name the table and column apart)")
            endif()
            if(code MATCHES "}<semi>[ \t]*$")
                set(inTable FALSE)
            endif()
        endif()
    endforeach()
    foreach(lookup IN LISTS lookups)
        file(READ "${SOURCE_DIR}/${relative}" whole)
        if(NOT whole MATCHES "\nbool ${lookup}\\(")
            gazeta_breach("src/${relative}" 0 "${lookup} is not defined here any more: update catalogue.cmake")
        endif()
    endforeach()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} path(s) around the catalogue")
endif()
list(LENGTH sources count)
message(STATUS "${count} files of src keep names from files on the catalogue; the windows hold no SQL")
