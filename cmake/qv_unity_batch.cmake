# Writes one unit of test files at build time (cmake -P; see qv_unity_sources in
# qv_library.cmake), from cmake/qv_unit.awk's text:
#   -DAWK=<awk> -DROOT=<source tree> -DBATCH=<file to write> -DFILES=<files relative to ROOT, :-separated>
# The file is rewritten only when its text changes, so an edit that leaves a test file's
# includes alone recompiles the unit without touching it.
cmake_minimum_required(VERSION 3.25)
string(REPLACE ":" ";" files "${FILES}")
execute_process(COMMAND ${AWK} -v mode=unit -f cmake/qv_unit.awk ${files}
                WORKING_DIRECTORY ${ROOT} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "qv_unit.awk failed on ${FILES}")
endif()
set(old "")
if(EXISTS "${BATCH}")
  file(READ "${BATCH}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${BATCH}" "${text}")
endif()
