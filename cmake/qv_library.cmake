# qv_library(NAME [DEPS lib...]): one static library per library folder. Every .cpp of
# the folder belongs to it, so a new module needs no edit here. Tests: tests/*_test.cpp
# form one executable per library; files named *_thread_test.cpp form a second one
# labelled "thread", which the ThreadSanitizer flavour runs on its own.
function(qv_library name)
  cmake_parse_arguments(QV "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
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
      add_executable(${name}_tests ${plain_tests})
      target_link_libraries(${name}_tests PRIVATE ${name} ${QV_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
      target_compile_definitions(${name}_tests PRIVATE QV_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/testdata")
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
    endif()
    if(thread_tests)
      add_executable(${name}_thread_tests ${thread_tests})
      target_link_libraries(${name}_thread_tests PRIVATE ${name} ${QV_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
      target_compile_definitions(${name}_thread_tests PRIVATE QV_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/testdata")
      gtest_discover_tests(${name}_thread_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS thread)
    endif()
  endif()
endfunction()
