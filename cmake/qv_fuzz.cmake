# The fuzz flavour (QV_FUZZ=ON, clang): every file built with libFuzzer's coverage hooks
# and AddressSanitizer + UndefinedBehaviorSanitizer; the fuzz/ programs link libFuzzer.
# Warnings stay visible but do not stop this flavour: clang's set differs from the one the
# library is kept clean for.
if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QV_FUZZ needs clang (-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -Wno-error)
  add_link_options(-fsanitize=address,undefined)
endif()
