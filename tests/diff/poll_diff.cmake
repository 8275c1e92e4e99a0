# Runs PROGRAM with RUNNER (which holds its static translation; ARGS: more
# runner options, e.g. --keys or --map) first on the static translation,
# recording the register file at every poll point into TRACE, then on the
# executor, comparing at every poll point. Fails with the runner's report of the
# first poll point that differs (its CS:IP and both register files), when the
# runs end differently, or when the programs pass no poll point at all.
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{ZYNTAR_CLOCK} virtual)
separate_arguments(args UNIX_COMMAND "${ARGS}")

set(ENV{ZYNTAR_ENGINE} static)
execute_process(COMMAND ${RUNNER} ${args} --poll-trace ${TRACE} ${PROGRAM}
  RESULT_VARIABLE rc_static OUTPUT_VARIABLE out_static ERROR_VARIABLE err_static TIMEOUT 300)
set(ENV{ZYNTAR_ENGINE} exec)
execute_process(COMMAND ${RUNNER} ${args} --poll-check ${TRACE} ${PROGRAM}
  RESULT_VARIABLE rc_exec OUTPUT_VARIABLE out_exec ERROR_VARIABLE err_exec TIMEOUT 300)

if(rc_exec STREQUAL "3")
  message(FATAL_ERROR "the executor departs from the static translation:\n${err_exec}")
endif()
if(NOT rc_exec STREQUAL rc_static OR NOT out_exec STREQUAL out_static)
  message(FATAL_ERROR "the runs end differently\n--- static (${rc_static}):\n${out_static}${err_static}\n"
    "--- executor (${rc_exec}):\n${out_exec}${err_exec}")
endif()
if(NOT err_exec MATCHES "dosrun: ([0-9]+) poll points compared")
  message(FATAL_ERROR "the executor's run did not report its comparison:\n${err_exec}")
endif()
if(CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "the program passed no poll point: nothing was compared")
endif()
message(STATUS "${CMAKE_MATCH_1} poll points, the same on both back ends; exit status ${rc_exec}\n${out_exec}")
file(REMOVE ${TRACE})
