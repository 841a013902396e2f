# libFuzzer targets (configure with -DBW_FUZZ=ON and clang; scripts/fuzz.sh does
# it in build-fuzz/). The core library is built again with the sanitizers and
# coverage, and every tests/fuzz/<name>_fuzz.cpp becomes the executable
# <name>_fuzz linked against it; a new target needs no edit here.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "BW_FUZZ needs clang (e.g. CXX=clang++-16)")
endif()

# The core's background-removal part, which the main file adds only at its end
# (cmake/rmbg.cmake, with the ONNX Runtime download a fuzzing build does not need).
file(GLOB RMBG_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/rmbg/*.cpp)
target_sources(bwcore PRIVATE ${RMBG_SOURCES})
target_include_directories(bwcore PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(bwcore PUBLIC ${CMAKE_DL_LIBS})

set(BW_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_compile_options(bwcore PUBLIC ${BW_SANITIZERS} -fsanitize=fuzzer-no-link)
target_link_options(bwcore PUBLIC ${BW_SANITIZERS})

# libstdc++ 12 offers std::expected only when the compiler announces C++20
# concepts in full; clang before 19 implements what <expected> needs
# (conditionally trivial special members, from clang 16) but announces less.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "BW_FUZZ needs clang 16 or newer for std::expected with libstdc++")
elseif(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  target_compile_options(bwcore PUBLIC -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
endif()

file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
set(FUZZ_TARGETS "")
foreach(source ${FUZZ_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_support.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
  target_link_libraries(${name} PRIVATE bwcore)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  list(APPEND FUZZ_TARGETS ${name})
endforeach()
message(STATUS "Fuzz targets: ${FUZZ_TARGETS}")
