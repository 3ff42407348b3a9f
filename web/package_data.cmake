# Packs the game's data files (.ART sprites and the .PIC title picture) into one file beside the
# page, and writes the page with the name, offset and size of each, so that a single request
# brings them all while the program loads.
# Usage: cmake -DFROM=<data folder> -DTO=<site folder> -DPAGE=<page template> -DLAYOUT=<layout script>
#          [-DHALL=<the hall of fame's address>] -P package_data.cmake
file(GLOB sources LIST_DIRECTORIES false "${FROM}/*.ART" "${FROM}/*.PIC")
if(NOT sources)
  message(FATAL_ERROR "No data files (*.ART, *.PIC) in ${FROM}: build the native data first")
endif()
list(SORT sources)
set(entries "")
set(offset 0)
foreach(source ${sources})
  get_filename_component(name "${source}" NAME)
  file(SIZE "${source}" size)
  list(APPEND entries "['${name}', ${offset}, ${size}]")
  math(EXPR offset "${offset} + ${size}")
endforeach()
file(MAKE_DIRECTORY "${TO}")
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${sources} OUTPUT_FILE "${TO}/ravonik.dat" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Cannot write ${TO}/ravonik.dat")
endif()
list(JOIN entries ",\n        " RAVONIK_DATA_FILES)
# The layout script goes into the page itself, to place the picture before the first paint.
file(READ "${LAYOUT}" RAVONIK_PAGE_LAYOUT)
# The hall's address goes into the page too (empty: the page's own origin).
set(RAVONIK_HALL "${HALL}")
configure_file("${PAGE}" "${TO}/index.html" @ONLY)
