# Joins the parts of the page's script into the one script that runs before the program (--pre-js):
# each part in the order given, all in one scope, where `page` is the page's one object,
# `ravonikPage`, the side of the page that the backend's JavaScript (web_library.js) calls.
# Usage: cmake -DOUT=<joined script> -DPARTS=<part;part;...> -P join_page.cmake
if(NOT OUT OR NOT PARTS)
  message(FATAL_ERROR "Usage: cmake -DOUT=<joined script> -DPARTS=<part;part;...> -P join_page.cmake")
endif()
set(script [=[
// The page around the game, joined from its parts (web/site/page/) by the build: its data files,
// full screen, the game's own controls, the recordings, the hall of fame's client and the text
// console. Runs before the program is loaded.
//
// `ravonikPage` is the one object between the page and the backend's JavaScript (web_library.js):
// the data files' digests, whether a trace is wanted, whether the page is played by hand, what
// the program hands to the text area, the status line and the controls, and the numbers the
// program hands the page as it starts (`numbers`, page_interface.h). The tests read the program
// through `Module.probe`, `Module.recordingText()` and `Module.traceText()`.
var ravonikPage = {};
(function(page) {
]=])
foreach(part ${PARTS})
  get_filename_component(name "${part}" NAME)
  file(READ "${part}" text)
  string(APPEND script "\n// ---- ${name} ----\n${text}")
endforeach()
string(APPEND script "})(ravonikPage);\n")
file(WRITE "${OUT}" "${script}")
