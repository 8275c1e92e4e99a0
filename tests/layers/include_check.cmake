# One include through one layer's include root: compiles a one-line source
# that includes HEADER (in quotes, or <...> as given) with the compiler and
# the include directories DIRS (separated by |, as the layer's library compiles
# with; the compiler's own directory /usr/include is left to the compiler, as
# CMake leaves it), and checks the outcome: EXPECT=found compiles, EXPECT=missing
# fails for that header not being found (any other failure fails the test).
#
#   cmake -DCXX=... -DDIRS=... -DHEADER=... -DEXPECT=found|missing -DWORK=dir -P include_check.cmake
foreach(v CXX HEADER EXPECT WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "include_check: ${v} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" dirs "${DIRS}")
list(FILTER dirs EXCLUDE REGEX "^(/usr/include/?)?$")
set(flags)
foreach(d ${dirs})
  list(APPEND flags -I${d})
endforeach()
if(HEADER MATCHES "^<")
  set(line "#include ${HEADER}")
else()
  set(line "#include \"${HEADER}\"")
endif()
string(MAKE_C_IDENTIFIER "${HEADER}" stem)
file(MAKE_DIRECTORY ${WORK})
set(src ${WORK}/${stem}.cpp)
file(WRITE ${src} "${line}\n")
execute_process(COMMAND ${CXX} -std=gnu++20 -fsyntax-only ${flags} ${src}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "^<|>$" "" name "${HEADER}")
if(EXPECT STREQUAL "found")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${line} does not compile with ${flags}:\n${err}")
  endif()
elseif(EXPECT STREQUAL "missing")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${line} compiles with ${flags}: the layer sees a header above it")
  endif()
  string(FIND "${err}" "${name}: No such file" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${line} fails with ${flags}, but not for a missing header:\n${err}")
  endif()
else()
  message(FATAL_ERROR "include_check: EXPECT is found or missing, not ${EXPECT}")
endif()
message(STATUS "${line}: ${EXPECT}, as it must be")
