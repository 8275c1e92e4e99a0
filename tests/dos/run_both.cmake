# Runs PROGRAM with RUNNER (KEYS: scan codes queued before the start) once per back end in ENGINES (comma-separated: exec,
# static, or auto for no ZYNTAR_ENGINE) on the virtual clock, headless. Every
# run must end with EXPECT_EXIT, print standard output matching EXPECT_STDOUT
# and on standard error exactly the contents of EXPECT_STDERR_FILE; all runs
# must agree byte for byte on both streams (the runner's final registers and
# memory digests included). With WAV (a path prefix) each run records its sound
# to WAV-<engine>.wav; the recordings must be identical and SOUND_CHECK must
# find the tone TONE (Hz) and the voice VOICE (hex bytes) in the first.
# DATA_HOME, emptied first, is the runs' XDG_DATA_HOME (the per-user folder
# where the programs' files go).
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{ZYNTAR_CLOCK} virtual)
# Files the programs write go to a folder of the test's own.
if(DATA_HOME)
  file(REMOVE_RECURSE ${DATA_HOME})
  set(ENV{XDG_DATA_HOME} ${DATA_HOME})
endif()
file(READ ${EXPECT_STDERR_FILE} want_err)
string(REPLACE "," ";" engines "${ENGINES}")
set(first "")
foreach(engine ${engines})
  if(engine STREQUAL "auto")
    unset(ENV{ZYNTAR_ENGINE})
  else()
    set(ENV{ZYNTAR_ENGINE} ${engine})
  endif()
  if(WAV)
    set(ENV{ZYNTAR_WAV} ${WAV}-${engine}.wav)
  endif()
  set(args ${PROGRAM})
  if(KEYS)
    set(args --keys ${KEYS} ${PROGRAM})
  endif()
  execute_process(COMMAND ${RUNNER} ${args}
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

if(WAV)
  foreach(engine ${engines})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WAV}-${first}.wav ${WAV}-${engine}.wav
      RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "the ${first} and ${engine} back ends recorded different sound")
    endif()
  endforeach()
  execute_process(COMMAND ${SOUND_CHECK} ${WAV}-${first}.wav ${TONE} ${VOICE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "recorded sound: ${out}${err}")
  endif()
  message(STATUS "recorded sound, the same on every back end:\n${out}")
endif()
