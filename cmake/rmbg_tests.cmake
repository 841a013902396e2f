# The small models the background-removal tests run, and a stand-in runtime
# whose function table does not fit.
if(TARGET bw-tests)
  # Made by Debian's python3-onnx; nothing is downloaded.
  set(TEST_MODELS_DIR ${CMAKE_BINARY_DIR}/test-models)
  set(TEST_MODELS contract constant no_output nan small_output conv)
  list(TRANSFORM TEST_MODELS PREPEND ${TEST_MODELS_DIR}/)
  list(TRANSFORM TEST_MODELS APPEND .onnx)
  add_custom_command(
    OUTPUT ${TEST_MODELS}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/models/make_test_models.py ${TEST_MODELS_DIR}
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/models/make_test_models.py
    COMMENT "Test models for background removal")
  add_custom_target(test_models ALL DEPENDS ${TEST_MODELS})
  add_dependencies(bw-tests onnxruntime test_models)

  add_library(fake_onnxruntime SHARED ${CMAKE_SOURCE_DIR}/tests/fakes/fake_onnxruntime.cpp)
  set_target_properties(fake_onnxruntime PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-fakes)
  add_dependencies(bw-tests fake_onnxruntime)
  target_compile_definitions(bw-tests PRIVATE BW_FAKE_ONNXRUNTIME="$<TARGET_FILE:fake_onnxruntime>")
endif()
