# Writes one unit of test files at build time (cmake -P; see qv_test_units in
# qv_library.cmake), from cmake/qv_unit.awk's text:
#   -DAWK=<awk> -DROOT=<source tree> -DUNIT=<file to write> -DFILES=<files relative to ROOT, :-separated>
# The file is rewritten only when its text changes: an edit that leaves a test file's
# includes alone compiles the unit again without writing it again.
cmake_minimum_required(VERSION 3.25)
string(REPLACE ":" ";" files "${FILES}")
execute_process(COMMAND ${AWK} -v mode=unit -f cmake/qv_unit.awk ${files}
                WORKING_DIRECTORY ${ROOT} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "qv_unit.awk failed on ${FILES}")
endif()
set(old "")
if(EXISTS "${UNIT}")
  file(READ "${UNIT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${UNIT}" "${text}")
endif()
