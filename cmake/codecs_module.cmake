# The codec module (src/codecs_module/): the readers built on OpenEXR and
# Exiv2, large C++ libraries that the program opens on first use
# (thelib/codecs_module) rather than loading and binding at every start. It
# is built beside the executables, where the program looks for it.
pkg_check_modules(OPENEXR REQUIRED IMPORTED_TARGET OpenEXR)
add_library(bw_codecs MODULE
  ${CMAKE_SOURCE_DIR}/src/codecs_module/exr_reader.cpp
  ${CMAKE_SOURCE_DIR}/src/codecs_module/exif_reader.cpp)
set_target_properties(bw_codecs PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(bw_codecs PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(bw_codecs PRIVATE PkgConfig::OPENEXR PkgConfig::EXIV2)
# Whatever links the core finds the module built.
add_dependencies(bwcore bw_codecs)
