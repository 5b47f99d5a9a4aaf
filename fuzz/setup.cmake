# The fuzzing build (-DZV_FUZZ=ON, CXX=clang++): every library of the project is compiled with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage hooks, so that the
# fuzz targets see inside the code they call. Included from the top level before the libraries.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ZV_FUZZ needs clang++ as the C++ compiler (CC=clang CXX=clang++)")
endif()
add_compile_options(-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
