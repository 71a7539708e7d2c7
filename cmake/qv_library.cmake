# qv_library(NAME [DEPS lib...] [TEST_DEPS lib...] [SUBDIRS dir...]): one static library per
# library folder. Every .cpp of the folder (and of the SUBDIRS, module folders of a library
# whose parts call each other, so they cannot be floors) belongs to it, so a new module needs
# no edit here. Tests:
# tests/*_test.cpp form one program per library; files named *_thread_test.cpp form a
# second one labelled "thread", which the ThreadSanitizer flavour runs on its own.
# Platform forms: sources named *_posix.cpp are left out of the Windows flavour (the Win32
# forms in qvlib/platform/windows define the same functions), sources named *_win32.cpp
# and tests named *_win32_test.cpp are built only there. Of the other tests the Windows
# flavour builds only those of qvlib/platform/windows. A folder lists further sources the
# Windows flavour leaves out (modules on a library mingw lacks) in QV_NOT_ON_WINDOWS before
# its qv_library line; a library of which the Windows deliverables need only a few modules
# lists those instead, in QV_WINDOWS_SOURCES (and, when they stand on fewer libraries, those
# in QV_WINDOWS_DEPS).
function(qv_library name)
  cmake_parse_arguments(QV "" "" "DEPS;TEST_DEPS;SUBDIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${QV_SUBDIRS})
    file(GLOB sub_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND srcs ${sub_srcs})
  endforeach()
  if(QV_WINDOWS AND DEFINED QV_WINDOWS_SOURCES)
    list(TRANSFORM QV_WINDOWS_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
    if(DEFINED QV_WINDOWS_DEPS)
      set(QV_DEPS ${QV_WINDOWS_DEPS})
    endif()
  elseif(QV_WINDOWS)
    list(FILTER srcs EXCLUDE REGEX "_posix\\.cpp$")
    foreach(skip ${QV_NOT_ON_WINDOWS})
      list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${skip})
    endforeach()
  else()
    list(FILTER srcs EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  if(NOT srcs)
    message(STATUS "${name}: no sources yet, left out")
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  # Any library may end up in the JNI shared library or the host extension, so each compiles
  # position-independent once, for the programs too.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/qvlib)
  target_link_libraries(${name} PUBLIC ${QV_DEPS} Threads::Threads)
  qv_library_tests(${name} LIBS ${name} ${QV_TEST_DEPS})
endfunction()

# qv_floors(NAME FLOORS lib... [TEST_DEPS lib...]): a library split into floors, one subfolder
# and one qv_library each. NAME links them all, so a dependant names one target; the tests
# beside NAME's folder test the floors together.
function(qv_floors name)
  cmake_parse_arguments(QV "" "" "FLOORS;TEST_DEPS" ${ARGN})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${QV_FLOORS})
  qv_library_tests(${name} LIBS ${name} ${QV_TEST_DEPS})
endfunction()

# qv_library_tests(NAME LIBS lib...): the test programs of the folder being read, linked
# with LIBS.
function(qv_library_tests name)
  cmake_parse_arguments(QV "" "" "LIBS" ${ARGN})
  if(QV_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB all_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    file(GLOB thread_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_thread_test.cpp)
    if(NOT QV_WINDOWS)
      list(FILTER all_tests EXCLUDE REGEX "_win32(_thread)?_test\\.cpp$")
      list(FILTER thread_tests EXCLUDE REGEX "_win32(_thread)?_test\\.cpp$")
    elseif(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL "${PROJECT_SOURCE_DIR}/qvlib/platform/windows")
      list(FILTER all_tests INCLUDE REGEX "_win32(_thread)?_test\\.cpp$")
      list(FILTER thread_tests INCLUDE REGEX "_win32(_thread)?_test\\.cpp$")
    endif()
    set(plain_tests ${all_tests})
    if(thread_tests)
      list(REMOVE_ITEM plain_tests ${thread_tests})
    endif()
    if(plain_tests AND NOT QV_THREAD_TESTS_ONLY)
      qv_test_program(${name}_tests LABEL unit SOURCES ${plain_tests} LIBS ${QV_LIBS})
    endif()
    if(thread_tests)
      qv_test_program(${name}_thread_tests LABEL thread SOURCES ${thread_tests} LIBS ${QV_LIBS})
    endif()
  endif()
endfunction()

# qv_test_compile_settings(TARGET): how test files compile, on every test program and on the
# target that holds their precompiled header, whose flags must be the same for g++ to take it.
function(qv_test_compile_settings target)
  target_compile_options(${target} PRIVATE ${QV_TEST_COMPILE_OPTIONS})
  if(QV_TEST_UNITY_FILES GREATER 1)
    # A fixture in an anonymous namespace is a test file's own affair; included into a unit,
    # the file no longer counts as the main file and g++ would take it for a header's.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(QV_TEST_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${QV_TEST_LAUNCHER}")
  endif()
endfunction()

# One precompiled header for every test program of the flavour: GoogleTest and the standard
# headers most test files include, parsed once per flavour instead of once per unit. The
# names are written in angle brackets, so the generated header names no path of this tree
# and the compiler cache serves it to a clone in another folder. A test file still includes
# what it uses, so every file also compiles without it (-DQV_TEST_PCH=OFF).
if(QV_BUILD_TESTS AND QV_TEST_PCH)
  # The header is compiled as part of a target, which needs a source of its own.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/qv_test_pch.cpp CONTENT "// Holds nothing: the target compiles the test programs' precompiled header.\n")
  add_library(qv_test_pch OBJECT EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/qv_test_pch.cpp)
  target_precompile_headers(qv_test_pch PRIVATE
    <gtest/gtest.h> <string> <vector> <algorithm> <random> <thread> <memory> <set> <map>
    <functional> <cstring> <cstdio> <cstdlib> <cstdint> <utility>)
  target_link_libraries(qv_test_pch PRIVATE GTest::gtest GTest::gmock)
  qv_test_compile_settings(qv_test_pch)
endif()

# qv_test_program(TARGET LABEL label SOURCES file... LIBS lib...): a GoogleTest program run
# as a few CTest entries, each one GoogleTest shard in one process: a new test case adds its
# own run time and no process start. The program finds the source tree (test data) through
# QV_SOURCE_DIR at run time, so no path is compiled in.
function(qv_test_program target)
  cmake_parse_arguments(QVT "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(QV_TEST_UNITY_FILES GREATER 1)
    qv_test_units(units included ${target} ${QVT_SOURCES})
    add_executable(${target} ${units})
    # Listed but not compiled on their own: the units include them.
    target_sources(${target} PRIVATE ${included})
    set_source_files_properties(${included} PROPERTIES HEADER_FILE_ONLY ON)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  else()
    add_executable(${target} ${QVT_SOURCES})
  endif()
  target_link_libraries(${target} PRIVATE ${QVT_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  qv_test_compile_settings(${target})
  if(TARGET qv_test_pch)
    target_precompile_headers(${target} REUSE_FROM qv_test_pch)
  endif()
  if(QVT_LABEL STREQUAL "thread")
    add_dependencies(qv_thread_tests ${target})
  endif()

  list(LENGTH QVT_SOURCES files)
  math(EXPR shards "(${files} + ${QV_TEST_FILES_PER_SHARD} - 1) / ${QV_TEST_FILES_PER_SHARD}")
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    set(test_name ${target})
    if(shards GREATER 1)
      math(EXPR number "${i} + 1")
      set(test_name ${target}.${number}of${shards})
    endif()
    add_test(NAME ${test_name} COMMAND ${target})
    set_tests_properties(${test_name} PROPERTIES LABELS ${QVT_LABEL}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i};QV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1")
  endforeach()
endfunction()

# qv_test_built_path(OUT PATH): what test code writes for a path the build makes (PATH may be
# a generator expression such as $<TARGET_FILE:prog>): an expression that finds it at run
# time from its place in the build folder (qv_test::build_path), so that no checkout's path
# is compiled in and the objects stay shareable through the compiler cache.
function(qv_test_built_path out path)
  set(${out} "qv_test::build_path(\"$<PATH:RELATIVE_PATH,${path},${CMAKE_BINARY_DIR}>\").c_str()" PARENT_SCOPE)
endfunction()

# qv_test_units(OUT INCLUDED TARGET file...): the test files of one program as units of
# about QV_TEST_UNITY_FILES files each, so that the headers every test file includes,
# GoogleTest's first, are compiled once per unit instead of once per file. OUT gets the
# sources to compile, INCLUDED the files the units include. cmake/qv_unit.awk writes each
# unit at build time, and again whenever a member changes; each file keeps a namespace of
# its own in it, and the few that cannot (qv_unit.awk says which) are compiled alone, as
# every file is with QV_TEST_UNITY_FILES=1. Where a unit ends is decided by a hash of each
# file's path, not by its place in the list: a file added or removed changes the unit it
# falls in and leaves the others, and their cached objects, as they were.
function(qv_test_units out included target)
  set(files "")
  foreach(file IN LISTS ARGN)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH file ${PROJECT_SOURCE_DIR} ${file})
    list(APPEND files ${file})
  endforeach()
  list(SORT files)
  execute_process(COMMAND ${QV_AWK} -v mode=scan -f cmake/qv_unit.awk ${files}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE alone RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "qv_unit.awk could not read the test files of ${target}")
  endif()
  string(REGEX REPLACE "\n$" "" alone "${alone}")
  string(REPLACE "\n" ";" alone "${alone}")
  set(units "")
  set(in_units "")
  foreach(file IN LISTS alone)
    list(APPEND units ${PROJECT_SOURCE_DIR}/${file})
  endforeach()
  list(REMOVE_ITEM files ${alone})

  math(EXPR fewest "(${QV_TEST_UNITY_FILES} + 1) / 2")
  math(EXPR most "${QV_TEST_UNITY_FILES} + ${fewest}")
  math(EXPR cut_one_in "${QV_TEST_UNITY_FILES} - ${fewest} + 1")   # a mean of QV_TEST_UNITY_FILES
  set(members "")
  list(LENGTH files left)
  foreach(file IN LISTS files)
    list(APPEND members ${file})
    math(EXPR left "${left} - 1")
    list(LENGTH members size)
    string(MD5 hash "${file}")
    string(SUBSTRING "${hash}" 0 6 hash)
    math(EXPR roll "0x${hash} % ${cut_one_in}")
    if(left EQUAL 0 OR size GREATER_EQUAL most OR (size GREATER_EQUAL fewest AND roll EQUAL 0))
      list(GET members 0 first)
      get_filename_component(stem ${first} NAME_WE)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}.units/${stem}_unit.cpp)
      set(inputs "")
      foreach(member IN LISTS members)
        list(APPEND inputs ${PROJECT_SOURCE_DIR}/${member})
      endforeach()
      list(APPEND in_units ${inputs})
      string(REPLACE ";" ":" member_list "${members}")
      add_custom_command(OUTPUT ${unit}.stamp BYPRODUCTS ${unit}
        COMMAND ${CMAKE_COMMAND} -DAWK=${QV_AWK} -DROOT=${PROJECT_SOURCE_DIR} -DUNIT=${unit} -DFILES=${member_list}
                -P ${PROJECT_SOURCE_DIR}/cmake/qv_unit_write.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${unit}.stamp
        DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/qv_unit.awk ${PROJECT_SOURCE_DIR}/cmake/qv_unit_write.cmake
        VERBATIM)
      # The stamp among the sources is what ties the command to the program.
      list(APPEND units ${unit} ${unit}.stamp)
      set(members "")
    endif()
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
  set(${included} ${in_units} PARENT_SCOPE)
endfunction()
