# Every outside library the programs and tests link, as targets.
# Debian packages come through pkg-config; the npm-delivered inputs from VESPOLIN_DEPS_DIR.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# SQLite: the official amalgamation with FTS5, its API hidden so that it never
# clashes with the system SQLite that WebKit brings into the same process.
set(SQLITE_DIR "${VESPOLIN_DEPS_DIR}/sqlite")
if(NOT EXISTS "${SQLITE_DIR}/sqlite3.c")
  message(FATAL_ERROR "SQLite amalgamation missing in ${SQLITE_DIR}: run scripts/setup")
endif()
add_library(vespolin_sqlite STATIC "${SQLITE_DIR}/sqlite3.c")
target_include_directories(vespolin_sqlite SYSTEM PUBLIC "${SQLITE_DIR}")
target_compile_definitions(vespolin_sqlite
  PUBLIC "SQLITE_API=__attribute__((visibility(\"hidden\")))"
  PRIVATE SQLITE_ENABLE_FTS5 SQLITE_THREADSAFE=2 SQLITE_DQS=0 SQLITE_DEFAULT_FOREIGN_KEYS=0
          SQLITE_OMIT_LOAD_EXTENSION)
set_target_properties(vespolin_sqlite PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
target_compile_options(vespolin_sqlite PRIVATE -O2 -w)
target_link_libraries(vespolin_sqlite PUBLIC Threads::Threads m)

# BLAKE3: the official C implementation shipped by Debian's librust-blake3-dev.
file(GLOB BLAKE3_DIR LIST_DIRECTORIES true "/usr/share/cargo/registry/blake3-*/c")
list(GET BLAKE3_DIR 0 BLAKE3_DIR)
add_library(vespolin_blake3 STATIC
  ${BLAKE3_DIR}/blake3.c ${BLAKE3_DIR}/blake3_dispatch.c ${BLAKE3_DIR}/blake3_portable.c
  ${BLAKE3_DIR}/blake3_sse2_x86-64_unix.S ${BLAKE3_DIR}/blake3_sse41_x86-64_unix.S
  ${BLAKE3_DIR}/blake3_avx2_x86-64_unix.S ${BLAKE3_DIR}/blake3_avx512_x86-64_unix.S)
target_include_directories(vespolin_blake3 SYSTEM PUBLIC ${BLAKE3_DIR})
target_compile_options(vespolin_blake3 PRIVATE -O3 -w)
set_target_properties(vespolin_blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)

pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SPDLOG REQUIRED IMPORTED_TARGET spdlog)
find_package(nlohmann_json 3.10 REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)
add_library(vespolin_gif INTERFACE)
target_link_libraries(vespolin_gif INTERFACE ${GIF_LIBRARY})

# Test and benchmark frameworks; OpenSSL serves the tests' own HTTPS server.
find_package(GTest REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(benchmark REQUIRED)
