# Runs PROGRAM with RUNNER once per back end in ENGINES (comma-separated: exec,
# static, or auto for no ZYNTAR_ENGINE) on the virtual clock, headless. Every
# run must end with EXPECT_EXIT, print standard output matching EXPECT_STDOUT
# and on standard error exactly the contents of EXPECT_STDERR_FILE; all runs
# must agree byte for byte on both streams (the runner's final registers and
# memory digests included).
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{ZYNTAR_CLOCK} virtual)
file(READ ${EXPECT_STDERR_FILE} want_err)
string(REPLACE "," ";" engines "${ENGINES}")
set(first "")
foreach(engine ${engines})
  if(engine STREQUAL "auto")
    unset(ENV{ZYNTAR_ENGINE})
  else()
    set(ENV{ZYNTAR_ENGINE} ${engine})
  endif()
  execute_process(COMMAND ${RUNNER} ${PROGRAM}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
  set(where "${engine} back end")
  if(NOT rc STREQUAL "${EXPECT_EXIT}")
    message(FATAL_ERROR "${where}: exit status ${rc}, expected ${EXPECT_EXIT}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(NOT out MATCHES "${EXPECT_STDOUT}")
    message(FATAL_ERROR "${where}: standard output does not match '${EXPECT_STDOUT}':\n${out}")
  endif()
  if(NOT err STREQUAL want_err)
    message(FATAL_ERROR "${where}: standard error is\n${err}\nexpected\n${want_err}")
  endif()
  if(first STREQUAL "")
    set(first ${engine})
    set(first_out "${out}")
  elseif(NOT out STREQUAL first_out)
    message(FATAL_ERROR "${first} and ${engine} back ends differ:\n--- ${first}\n${first_out}\n--- ${engine}\n${out}")
  endif()
  message(STATUS "${where}:\n${out}")
endforeach()
