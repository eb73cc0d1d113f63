# Runs each of COMMAND1 ... COMMAND9 (program and arguments separated by
# "|") with TMPDIR pointing at an empty folder of its own, and fails when a
# command fails or leaves anything in that folder. The folder lies below the
# run's own temporary folder and goes at the end.
if(NOT "$ENV{TMPDIR}" STREQUAL "")
  set(base "$ENV{TMPDIR}")
else()
  set(base /tmp)
endif()
string(RANDOM LENGTH 6 suffix)
set(folder "${base}/cvt-left-${suffix}")

set(failures "")
foreach(i RANGE 1 9)
  if(NOT DEFINED COMMAND${i})
    continue()
  endif()
  string(REPLACE "|" ";" command "${COMMAND${i}}")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${folder}" QT_QPA_PLATFORM=offscreen
                          ${command}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(APPEND failures "${command} failed (${rc}):\n${out}")
  endif()
  file(GLOB left LIST_DIRECTORIES true RELATIVE "${folder}" "${folder}/*" "${folder}/.*")
  if(left)
    list(APPEND failures "${command} left behind: ${left}")
  endif()
endforeach()
file(REMOVE_RECURSE "${folder}")
if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
