# The layers as a build fact: every #include "x/..." of our sources must name a layer that the
# including file's layer may use (docs/design.md, "Layers"). Run as
#   cmake -DROOT=<checkout> -P scripts/check_layers.cmake
# It fails naming each include that breaks the table. Tests and benchmarks may use any layer.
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

# The layer of a path inside the checkout ("records/sqlite/x.h" -> "records/sqlite").
function(layer_of path out)
  get_filename_component(folder "${path}" DIRECTORY)
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

set(broken FALSE)
foreach(layer IN LISTS layers)
  file(GLOB sources RELATIVE "${ROOT}" "${ROOT}/${layer}/*.cpp" "${ROOT}/${layer}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS "${ROOT}/${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+/[^\"/]+)\"")
        set(included "${CMAKE_MATCH_1}")
        layer_of("${included}" used)
        if(NOT used IN_LIST allowed_${layer})
          message(NOTICE "${source}:${number}: the layer ${layer}/ may not include \"${included}\" (it may use: ${allowed_${layer}})")
          set(broken TRUE)
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(broken)
  message(FATAL_ERROR "Includes across the layers, above.")
endif()
message(STATUS "Every include is allowed by the table of layers.")
