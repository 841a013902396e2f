# Background removal: the rmbg component (in the core library) and ONNX
# Runtime's shared library beside the executables; rmbg_tests.cmake adds what
# its tests need.
file(GLOB RMBG_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/rmbg/*.cpp)
target_sources(bwcore PRIVATE ${RMBG_SOURCES})
target_include_directories(bwcore PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(bwcore PUBLIC ${CMAKE_DL_LIBS})

# A fuzzing build has the core library only.
if(BW_FUZZ)
  return()
endif()

# The program loads libonnxruntime.so.1 from its own folder at run time.
set(ONNXRUNTIME_LIBRARY ${CMAKE_BINARY_DIR}/libonnxruntime.so.1)
add_custom_command(
  OUTPUT ${ONNXRUNTIME_LIBRARY}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-onnxruntime.sh ${CMAKE_BINARY_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/fetch-onnxruntime.sh
  COMMENT "ONNX Runtime library (npm package onnxruntime-node)"
  USES_TERMINAL)
add_custom_target(onnxruntime ALL DEPENDS ${ONNXRUNTIME_LIBRARY})

# bench/rmbg_bench.sh runs this.
add_executable(bw-rmbg-bench bench/rmbg_bench.cpp)
target_link_libraries(bw-rmbg-bench PRIVATE bwcore)

# bench/rmbg_bench.sh runs this too: the model run against a bare session.
add_executable(bw-rmbg-run-bench bench/rmbg_run_bench.cpp)
target_link_libraries(bw-rmbg-run-bench PRIVATE bwcore)
add_dependencies(bw-rmbg-run-bench onnxruntime)
