# Each address, given to the rule in a CMake run of its own as the site's configure step gives it:
# taken, or refused with the rule's reason naming it and a non-zero status.
# taken | address
set(cases
  "taken|"
  "taken|https://hall.example/"
  "taken|https://hall.example.org"
  "taken|http://127.0.0.1:8090/"
  "taken|https://[::1]:8443/hall/scores"
  "taken|https://hall.example/a-b_c.d~e/"
  "refused|bad url"
  "refused|ftp://hall.example/"
  "refused|https://"
  "refused|https:/hall.example/"
  "refused|hall.example"
  "refused|https://hall.example/?next=1"
  "refused|https://hall.example/#top"
  "refused|https://user@hall.example/"
  "refused|javascript:alert(1)"
  "refused| https://hall.example/"
  # Words that CMake's if() reads as false are addresses like any other.
  "refused|off"
  "refused|0")
set(check ${CMAKE_CURRENT_BINARY_DIR}/hall_address_check.cmake)
file(WRITE ${check} "include(\"${RULE}\")\nravonik_check_hall_address(\"\${ADDRESS}\")\n")
set(failures "")
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} expected)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${case}" ${from} -1 address)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DADDRESS=${address}" -P ${check} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "taken" AND NOT status EQUAL 0)
    string(APPEND failures "'${address}' was refused: ${err}\n")
  elseif(expected STREQUAL "refused")
    string(FIND "${err}" "not '${address}'" named)
    if(status EQUAL 0)
      string(APPEND failures "'${address}' was taken\n")
    elseif(named EQUAL -1)
      string(APPEND failures "'${address}' was refused without the rule's reason: ${err}\n")
    endif()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
