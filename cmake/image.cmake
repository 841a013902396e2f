# The picture codecs of the image module (src/thelib/image/): its C++ sources
# come with the core's glob; its C readers and libraries are added here.
pkg_check_modules(IMAGE_LIBS REQUIRED IMPORTED_TARGET
  libpng16 libjpeg libdeflate libtiff-4 libwebp libwebpdemux)
# giflib has no pkg-config file on every release; stb_image and the QOI
# decoder are single headers compiled here (stb's own archive is not linked).
find_library(GIF_LIBRARY NAMES gif REQUIRED)
find_path(QOI_INCLUDE_DIR qoi.h REQUIRED)
find_path(STB_INCLUDE_DIR stb/stb_image.h REQUIRED)
file(GLOB IMAGE_C_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/thelib/image/*.c)
target_sources(bwcore PRIVATE ${IMAGE_C_SOURCES})
# The single-header libraries are not ours to warn about.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/thelib/image/stb_qoi_impl.c PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(bwcore PUBLIC ${QOI_INCLUDE_DIR} ${STB_INCLUDE_DIR})
target_link_libraries(bwcore PUBLIC PkgConfig::IMAGE_LIBS ${GIF_LIBRARY})
# SVG: libxml2 for the pre-parse, librsvg (with cairo) to draw. librsvg is
# loaded when the first SVG is drawn (thelib/image/rsvg_api): only its
# headers are used at build time.
pkg_check_modules(SVG_LIBS REQUIRED IMPORTED_TARGET libxml-2.0 cairo)
pkg_check_modules(RSVG REQUIRED librsvg-2.0)
target_link_libraries(bwcore PUBLIC PkgConfig::SVG_LIBS)
target_include_directories(bwcore PUBLIC ${RSVG_INCLUDE_DIRS})
# The PNG row filters run over every byte of every picture written: they are
# written as plain loops for the vectoriser, which -O3 turns on.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/thelib/image/png_format.cpp PROPERTIES COMPILE_OPTIONS "-O3"
  SKIP_PRECOMPILE_HEADERS ON)
