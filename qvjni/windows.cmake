# qvjni_qmorph.dll, the JNI library for Java on Windows: the same sources as
# libqvjni_qmorph.so, cross-built against the Debian JDK's jni.h with our own jni_md.h
# (win/, first on the include path). JNIEXPORT is dllexport there, so the DLL exports what
# the sources mark: the natives (exports.txt, as the .so) and the boundary helpers a native
# host calls (win/host_exports.txt); the catcher itself is not exported.
set(QV_JNI_INCLUDE_DIR /usr/lib/jvm/java-17-openjdk-amd64/include CACHE PATH
    "The JDK's include folder, for jni.h (its jni_md.h is Linux's: the Windows build brings its own)")
if(NOT EXISTS ${QV_JNI_INCLUDE_DIR}/jni.h)
  message(FATAL_ERROR "qvjni: no jni.h in ${QV_JNI_INCLUDE_DIR} (openjdk-17-jdk-headless, scripts/deps.sh)")
endif()

file(GLOB qv_jni_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
add_library(qvjni_qmorph SHARED ${qv_jni_sources})
# Named as Java's System.loadLibrary("qvjni_qmorph") looks for it on Windows.
set_target_properties(qvjni_qmorph PROPERTIES PREFIX "" OUTPUT_NAME qvjni_qmorph)
target_include_directories(qvjni_qmorph PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/win ${QV_JNI_INCLUDE_DIR}
                           ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qvjni_qmorph PRIVATE qvix_qlang qvuni zade qvstd)

if(QV_BUILD_TESTS)
  # The export table holds exactly the .so's natives and the helpers for native hosts, and
  # the DLL needs no run-time DLL of the compiler beside it.
  add_test(NAME qvjni_dll_exports
           COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:qvjni_qmorph> -DOBJDUMP=${CMAKE_OBJDUMP}
                   "-DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/exports.txt;${CMAKE_CURRENT_SOURCE_DIR}/win/host_exports.txt"
                   -DCOUNT=88 -P ${CMAKE_CURRENT_SOURCE_DIR}/win/check_dll_exports.cmake)
  set_tests_properties(qvjni_dll_exports PROPERTIES LABELS unit)

  # Loads the DLL under wine and calls into it through a stand-in JVM function table. The
  # program sits beside the DLL, where LoadLibrary looks first.
  file(GLOB qv_jni_dll_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win/tests/*_win32_test.cpp)
  qv_test_program(qvjni_dll_tests LABEL unit SOURCES ${qv_jni_dll_tests} LIBS)
  target_include_directories(qvjni_dll_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/win ${QV_JNI_INCLUDE_DIR})
  add_dependencies(qvjni_dll_tests qvjni_qmorph)
endif()
