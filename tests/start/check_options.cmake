# Runs the program with the options that answer on the console and checks the
# exit status and what it prints. It runs without a display: an option that
# tried to open one would fail here.
# cmake -DPROGRAM=path/to/plotmere -DVERSION=x.y.z -P check_options.cmake

set(failures "")
function(expect code out_pattern err_pattern)
  execute_process(COMMAND ${PROGRAM} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
  if(NOT rc STREQUAL "${code}")
    list(APPEND failures "'${ARGN}': exit status ${rc}, expected ${code} (stderr: ${err})")
  endif()
  if(NOT out MATCHES "${out_pattern}")
    list(APPEND failures "'${ARGN}': standard output \"${out}\" does not match \"${out_pattern}\"")
  endif()
  if(NOT err MATCHES "${err_pattern}")
    list(APPEND failures "'${ARGN}': standard error \"${err}\" does not match \"${err_pattern}\"")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

string(REPLACE "." "\\." version_pattern "${VERSION}")
expect(0 "^Kestrune Plotmere ${version_pattern}\n$" "^$" --version)
expect(0 "^Kestrune Plotmere ${version_pattern}\n$" "^$" -v)
expect(0 "^Usage: plotmere \\[OPTION\\] \\[BOARD_FOLDER\\]\n.*--version" "^$" --help)
expect(0 "^Usage: plotmere" "^$" somewhere -h)
expect(2 "^$" "^plotmere: unknown option \"--bogus\"\n.*--help" --bogus)
expect(2 "^$" "unknown option \"-x\"" board -x)

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
