# zyntar94 built with the translation of one program (BINARY), run as a player
# runs it: the binary and a ZYNTAR.EXE side by side in a fresh folder, headless,
# on the virtual clock.
#  - ZYNTAR.EXE = SAME (the translated program): silent on every back end, and
#    all three choices (none, exec, static) print the same output.
#  - ZYNTAR.EXE = OTHER (other code bytes): one line on standard error and the
#    executor runs it, printing its own result (not the translated program's);
#    ZYNTAR_ENGINE=static refuses it; ZYNTAR_ENGINE=exec runs it silently.
#  - PLAIN (optional): zyntar94 without a translation refuses ZYNTAR_ENGINE=static.
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{ZYNTAR_CLOCK} virtual)
unset(ENV{DISPLAY})
set(result_line "^[0-9A-F][0-9A-F][0-9A-F][0-9A-F] [0-9A-F][0-9A-F][0-9A-F][0-9A-F] [0-9A-F][0-9A-F][0-9A-F][0-9A-F] \r?\n$")

function(run_in dir engine rc_var out_var err_var)
  if(engine STREQUAL "auto")
    unset(ENV{ZYNTAR_ENGINE})
  else()
    set(ENV{ZYNTAR_ENGINE} ${engine})
  endif()
  set(ENV{HOME} ${dir}/home)
  execute_process(COMMAND ${dir}/zyntar94 WORKING_DIRECTORY ${dir}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
  set(${rc_var} "${rc}" PARENT_SCOPE)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

# Checks one run: exit status, standard error (exact), output (regex).
function(copy from to)
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy ${from} ${to} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot copy ${from} to ${to}")
  endif()
endfunction()

function(check what rc out err want_rc want_err out_regex)
  if(NOT rc STREQUAL want_rc)
    message(FATAL_ERROR "${what}: exit status ${rc}, expected ${want_rc}\n${err}")
  endif()
  if(NOT err STREQUAL want_err)
    message(FATAL_ERROR "${what}: standard error is\n${err}\nexpected\n${want_err}")
  endif()
  if(NOT out MATCHES "${out_regex}")
    message(FATAL_ERROR "${what}: output '${out}' does not match '${out_regex}'")
  endif()
endfunction()

set(dirs same other)
if(PLAIN)
  list(APPEND dirs plain)
endif()
foreach(case ${dirs})
  set(dir ${WORK}/${case})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir}/home)
  if(case STREQUAL "plain")
    copy(${PLAIN} ${dir}/zyntar94)
  else()
    copy(${BINARY} ${dir}/zyntar94)
  endif()
  if(case STREQUAL "other")
    copy(${OTHER} ${dir}/ZYNTAR.EXE)
  else()
    copy(${SAME} ${dir}/ZYNTAR.EXE)
  endif()
endforeach()

# The translated program itself.
set(same_out "")
foreach(engine auto exec static)
  run_in(${WORK}/same ${engine} rc out err)
  message(STATUS "same program, ${engine}: ${out}")
  check("same program, ${engine}" "${rc}" "${out}" "${err}" 0 "" "${result_line}")
  if(same_out STREQUAL "")
    set(same_out "${out}")
  elseif(NOT out STREQUAL same_out)
    message(FATAL_ERROR "same program, ${engine}: output '${out}' differs from '${same_out}'")
  endif()
endforeach()

# Another program in its place.
run_in(${WORK}/other auto rc out err)
message(STATUS "other program, auto: ${out}")
check("other program" "${rc}" "${out}" "${err}" 0
  "zyntar94: ZYNTAR.EXE holds other code than the translation in this build: running the executor\n" "${result_line}")
if(out STREQUAL same_out)
  message(FATAL_ERROR "other program: its output equals the translated program's: ${out}")
endif()
set(other_out "${out}")

run_in(${WORK}/other exec rc out err)
check("other program, exec" "${rc}" "${out}" "${err}" 0 "" "${result_line}")
if(NOT out STREQUAL other_out)
  message(FATAL_ERROR "other program, exec: output '${out}', expected '${other_out}'")
endif()

run_in(${WORK}/other static rc out err)
check("other program, static" "${rc}" "${out}" "${err}" 1
  "zyntar94: ZYNTAR_ENGINE=static, but the translation in this build was made from other code than ZYNTAR.EXE\n" "^$")

# zyntar94 without a translation refuses ZYNTAR_ENGINE=static.
if(PLAIN)
  run_in(${WORK}/plain static rc out err)
  check("no translation, static" "${rc}" "${out}" "${err}" 1
    "zyntar94: ZYNTAR_ENGINE=static, but this build holds no static translation\n" "^$")
endif()
