# The window shell (GTK 3 + WebKitGTK) and the interface embedded into it.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)  # test servers only

# Interface build: npm ci (when the lock file changed) + vite build.
file(GLOB_RECURSE FRONTEND_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/frontend/src/* ${CMAKE_SOURCE_DIR}/frontend/public/* ${CMAKE_SOURCE_DIR}/frontend/build_tools/*)
list(APPEND FRONTEND_INPUTS
  ${CMAKE_SOURCE_DIR}/frontend/index.html ${CMAKE_SOURCE_DIR}/frontend/package.json
  ${CMAKE_SOURCE_DIR}/frontend/package-lock.json ${CMAKE_SOURCE_DIR}/frontend/vite.config.ts
  ${CMAKE_SOURCE_DIR}/frontend/tsconfig.json ${CMAKE_SOURCE_DIR}/scripts/build-frontend.sh)
set(FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend-dist)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/frontend-dist.stamp
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-frontend.sh ${FRONTEND_DIST}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/frontend-dist.stamp
  DEPENDS ${FRONTEND_INPUTS}
  COMMENT "Building the interface (npm)"
  USES_TERMINAL)

# Build-time tool: Brotli-compresses the built interface into a source file.
add_executable(bw-embed tools/bw_embed.cpp)
target_link_libraries(bw-embed PRIVATE PkgConfig::BROTLI)
set(FRONTEND_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/frontend_assets.cpp)
add_custom_command(
  OUTPUT ${FRONTEND_ASSETS_CPP}
  COMMAND bw-embed ${FRONTEND_DIST} ${FRONTEND_ASSETS_CPP}
  DEPENDS bw-embed ${CMAKE_BINARY_DIR}/frontend-dist.stamp
  COMMENT "Embedding the interface")

file(GLOB SHELL_SOURCES CONFIGURE_DEPENDS src/shell/*.cpp)
add_library(bwshell STATIC ${SHELL_SOURCES})
target_link_libraries(bwshell PUBLIC bwcore
  PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::SODIUM PkgConfig::BROTLI)

target_sources(brambleway PRIVATE ${FRONTEND_ASSETS_CPP})
target_link_libraries(brambleway PRIVATE bwshell)
