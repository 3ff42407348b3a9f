# The one rule for the hall of fame's address that a site is built with: empty (the page's own
# origin), or http(s)://host[:port][/path], the host a name or an address ([...] for IPv6). Anything
# else stops the configure step with its reason, before a file of the site is written.
function(ravonik_check_hall_address address)
  if(NOT address STREQUAL "" AND NOT address MATCHES "^https?://[][A-Za-z0-9.:-]+(/[A-Za-z0-9._~/-]*)?$")
    message(FATAL_ERROR "The hall's address (--hall, RAVONIK_WEB_HALL) must be http(s)://host[:port][/path], "
                        "not '${address}'")
  endif()
endfunction()
