# Runs PROGRAM with RUNNER once under the wall clock, with SDL's disk audio
# driver, which writes what the audio callback produced to OUT; SOUND_CHECK
# must find the tone TONE (Hz) and the voice VOICE (hex bytes) there.
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} disk)
set(ENV{SDL_DISKAUDIOFILE} ${OUT})
unset(ENV{ZYNTAR_CLOCK})
unset(ENV{ZYNTAR_WAV})
unset(ENV{ZYNTAR_ENGINE})
file(REMOVE ${OUT})
execute_process(COMMAND ${RUNNER} ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^sound ok\r?\n")
  message(FATAL_ERROR "exit status ${rc}\nstdout:\n${out}\nstderr:\n${err}")
endif()
execute_process(COMMAND ${SOUND_CHECK} ${OUT} ${TONE} ${VOICE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sound from the disk driver: ${out}${err}")
endif()
message(STATUS "sound from the disk driver:\n${out}")
