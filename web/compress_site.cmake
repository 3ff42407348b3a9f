# Writes beside every text file and the program of the finished site a gzip copy (NAME.gz) and,
# where Debian's brotli encoder is installed, a brotli one (NAME.br), for servers that send such
# copies to the browsers that take them instead of compressing on every request. The icons are
# PNG files, compressed already. Run after the service worker is written, whose copy it makes too.
# Usage: cmake -DSITE=<site folder> -P compress_site.cmake
if(NOT IS_DIRECTORY "${SITE}")
  message(FATAL_ERROR "Usage: cmake -DSITE=<site folder> -P compress_site.cmake")
endif()
find_program(GZIP gzip REQUIRED)
find_program(BROTLI brotli)
file(GLOB names LIST_DIRECTORIES false RELATIVE "${SITE}" "${SITE}/*.html" "${SITE}/*.js" "${SITE}/*.wasm"
     "${SITE}/*.dat" "${SITE}/*.webmanifest")
foreach(name ${names})
  # -n: no name or time in the copy, so that the same build writes the same bytes.
  execute_process(COMMAND ${GZIP} -9 -n -k -f "${SITE}/${name}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Cannot write ${SITE}/${name}.gz")
  endif()
  if(BROTLI)
    execute_process(COMMAND ${BROTLI} -q 11 -k -f "${SITE}/${name}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Cannot write ${SITE}/${name}.br")
    endif()
  endif()
endforeach()
