# qv_library(NAME [DEPS lib...] [TEST_DEPS lib...]): one static library per library folder.
# Every .cpp of the folder belongs to it, so a new module needs no edit here. Tests:
# tests/*_test.cpp form one program per library; files named *_thread_test.cpp form a
# second one labelled "thread", which the ThreadSanitizer flavour runs on its own.
function(qv_library name)
  cmake_parse_arguments(QV "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    message(STATUS "${name}: no sources yet, left out")
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/qvlib)
  target_link_libraries(${name} PUBLIC ${QV_DEPS} Threads::Threads)

  if(QV_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB all_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    file(GLOB thread_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_thread_test.cpp)
    set(plain_tests ${all_tests})
    if(thread_tests)
      list(REMOVE_ITEM plain_tests ${thread_tests})
    endif()
    if(plain_tests AND NOT QV_THREAD_TESTS_ONLY)
      qv_test_program(${name}_tests LABEL unit SOURCES ${plain_tests} LIBS ${name} ${QV_TEST_DEPS})
    endif()
    if(thread_tests)
      qv_test_program(${name}_thread_tests LABEL thread SOURCES ${thread_tests} LIBS ${name} ${QV_TEST_DEPS})
    endif()
  endif()
endfunction()

# qv_test_program(TARGET LABEL label SOURCES file... LIBS lib...): a GoogleTest program run
# as a few CTest entries, each one GoogleTest shard in one process: a new test case adds its
# own run time and no process start. The program finds the source tree (test data) through
# QV_SOURCE_DIR at run time, so no path is compiled in.
function(qv_test_program target)
  cmake_parse_arguments(QVT "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${QVT_SOURCES})
  target_link_libraries(${target} PRIVATE ${QVT_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${target} PRIVATE ${QV_TEST_COMPILE_OPTIONS})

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
