# Background removal: the rmbg component (in the core library), ONNX Runtime's
# shared library beside the executables, and the small models its tests run.
file(GLOB RMBG_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/rmbg/*.cpp)
target_sources(bwcore PRIVATE ${RMBG_SOURCES})
target_include_directories(bwcore PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(bwcore PUBLIC ${CMAKE_DL_LIBS})

# The program loads libonnxruntime.so.1 from its own folder at run time.
set(ONNXRUNTIME_LIBRARY ${CMAKE_BINARY_DIR}/libonnxruntime.so.1)
add_custom_command(
  OUTPUT ${ONNXRUNTIME_LIBRARY}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-onnxruntime.sh ${CMAKE_BINARY_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/fetch-onnxruntime.sh
  COMMENT "ONNX Runtime library (npm package onnxruntime-node)"
  USES_TERMINAL)
add_custom_target(onnxruntime ALL DEPENDS ${ONNXRUNTIME_LIBRARY})

if(TARGET bw-tests)
  # Made by Debian's python3-onnx; nothing is downloaded.
  set(TEST_MODELS_DIR ${CMAKE_BINARY_DIR}/test-models)
  set(TEST_MODELS contract constant no_output nan small_output)
  list(TRANSFORM TEST_MODELS PREPEND ${TEST_MODELS_DIR}/)
  list(TRANSFORM TEST_MODELS APPEND .onnx)
  add_custom_command(
    OUTPUT ${TEST_MODELS}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/models/make_test_models.py ${TEST_MODELS_DIR}
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/models/make_test_models.py
    COMMENT "Test models for background removal")
  add_custom_target(test_models ALL DEPENDS ${TEST_MODELS})
  add_dependencies(bw-tests onnxruntime test_models)
endif()

if(TARGET bw-tests)
  add_library(fake_onnxruntime SHARED ${CMAKE_SOURCE_DIR}/tests/fakes/fake_onnxruntime.cpp)
  set_target_properties(fake_onnxruntime PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-fakes)
  add_dependencies(bw-tests fake_onnxruntime)
  target_compile_definitions(bw-tests PRIVATE BW_FAKE_ONNXRUNTIME="$<TARGET_FILE:fake_onnxruntime>")
endif()

# bench/rmbg_bench.sh runs this.
add_executable(bw-rmbg-bench bench/rmbg_bench.cpp)
target_link_libraries(bw-rmbg-bench PRIVATE bwcore)
