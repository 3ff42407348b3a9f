# The warnings every build of the project compiles with, native and browser alike.
add_compile_options(-Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 at -O3 reports overlapping copies inside std::string that cannot happen, a known false
  # report; it stays a warning there, so optimised builds still build.
  add_compile_options(-Wno-error=restrict)
endif()
