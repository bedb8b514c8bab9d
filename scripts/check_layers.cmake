# The layers as a build fact, run by every build before any library compiles: every file of every
# folder of ours (any C++ extension) includes, quoted or angled, only what its layer may use
# (docs/design.md, "Layers"); a folder with C++ files that the table does not name fails, and so
# does a layer picture in docs/design.md that is not the one this table gives. Run as
#   cmake -DROOT=<checkout> -P scripts/check_layers.cmake
# It fails naming each break. Tests and benchmarks may use any layer.
cmake_minimum_required(VERSION 3.25)

# layer: the layers its files may include. A layer is a folder; "records" is the record core,
# the files directly in records/.
set(allowed_base "base")
# The contact formats and the card model: Qt Core, no book.
set(allowed_contacts "base;contacts")
set(allowed_records "base;contacts;records")
set(allowed_records/sqlite "base;records;records/sqlite")
set(allowed_records/postgres "base;records;records/postgres")
set(allowed_records/access "base;records;records/sqlite;records/access")
set(allowed_records/open "base;records;records/sqlite;records/postgres;records/access;records/open")
set(allowed_printing "base;records;printing")
set(allowed_settings "base;printing;settings")
# The sync keeps its state beside the book's own tables, in the SQLite file or the PostgreSQL
# schema, and opens the book by its name.
set(allowed_sync "base;contacts;records;records/sqlite;records/postgres;records/open;sync")
set(allowed_tool "base;contacts;records;records/open;sync;tool")
# The window writes its recovery card with the contact formats.
set(allowed_app "base;contacts;records;records/open;printing;settings;app")
set(layers base contacts records records/sqlite records/postgres records/access records/open printing settings sync tool app)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "check_layers: pass -DROOT=<the checkout>")
endif()

# What a C++ file may be called; anything else (CMakeLists.txt, a .qrc, a .md) holds no include.
set(cxx_extensions h hh hpp hxx h++ inl ipp tpp txx c cc cpp cxx c++ C)
# Folders that are no layer: the tests and benchmarks (which may use any layer), the builds, and
# the folders that hold no code of the program.
set(not_layers tests bench docs resources scripts .git .ci run)

# The layer of a path inside the checkout ("records/sqlite/x.h" -> "records/sqlite").
function(layer_of path out)
  get_filename_component(folder "${path}" DIRECTORY)
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The first folder of a path ("records/sqlite/x.h" -> "records").
function(top_of path out)
  string(REGEX REPLACE "/.*" "" top "${path}")
  set(${out} "${top}" PARENT_SCOPE)
endfunction()

set(tops)
foreach(layer IN LISTS layers)
  top_of("${layer}" top)
  list(APPEND tops "${top}")
endforeach()
list(REMOVE_DUPLICATES tops)

set(broken FALSE)
set(globs)
foreach(extension IN LISTS cxx_extensions)
  list(APPEND globs "${ROOT}/*.${extension}")
endforeach()
file(GLOB_RECURSE sources RELATIVE "${ROOT}" ${globs})
foreach(source IN LISTS sources)
  top_of("${source}" top)
  if(top IN_LIST not_layers OR top MATCHES "^build" OR NOT source MATCHES "/")
    continue()
  endif()
  layer_of("${source}" layer)
  if(NOT layer IN_LIST layers)
    message(NOTICE "${source}: the folder ${layer}/ is in no layer of the table in scripts/check_layers.cmake")
    set(broken TRUE)
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      set(included "${CMAKE_MATCH_2}")
      if(CMAKE_MATCH_1 STREQUAL "<")
        set(written "<${included}>")
      else()
        set(written "\"${included}\"")
      endif()
      top_of("${included}" used_top)
      # An include of another project (<QString>, <sys/stat.h>) is no layer's.
      if(NOT included MATCHES "/" OR NOT used_top IN_LIST tops)
        continue()
      endif()
      layer_of("${included}" used)
      if(NOT used IN_LIST allowed_${layer})
        message(NOTICE "${source}:${number}: the layer ${layer}/ may not include ${written} (it may use: ${allowed_${layer}})")
        set(broken TRUE)
      endif()
    endif()
  endforeach()
endforeach()

# The layer picture of docs/design.md is this table, written out: each layer and what it may use.
set(picture "")
foreach(layer IN LISTS layers)
  set(uses ${allowed_${layer}})
  list(REMOVE_ITEM uses "${layer}")
  list(JOIN uses ", " uses)
  if(uses STREQUAL "")
    set(uses "(nothing of ours)")
  endif()
  string(LENGTH "${layer}/" width)
  math(EXPR pad "18 - ${width}")
  string(REPEAT " " ${pad} spaces)
  string(APPEND picture "${layer}/${spaces}may use: ${uses}\n")
endforeach()
set(design "${ROOT}/docs/design.md")
if(EXISTS "${design}")
  file(READ "${design}" text)
  string(FIND "${text}" "<!-- layers from scripts/check_layers.cmake -->\n```\n" start)
  string(FIND "${text}" "```\n<!-- end of layers -->" end)
  set(drawn "")
  if(start GREATER -1 AND end GREATER start)
    string(LENGTH "<!-- layers from scripts/check_layers.cmake -->\n```\n" marker)
    math(EXPR from "${start} + ${marker}")
    math(EXPR length "${end} - ${from}")
    string(SUBSTRING "${text}" ${from} ${length} drawn)
  endif()
  if(NOT drawn STREQUAL picture)
    message(NOTICE "docs/design.md: the layer picture is not the table's; between its markers it should read:\n${picture}")
    set(broken TRUE)
  endif()
endif()

if(broken)
  message(FATAL_ERROR "Includes across the layers, above.")
endif()
message(STATUS "Every include is allowed by the table of layers.")
