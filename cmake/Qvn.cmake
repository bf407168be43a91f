# Shared build rules. Every library folder calls qvn_library(); tests, benchmarks and
# fuzz targets are found by folder name (tests/<lib>, bench/<lib>, fuzz/<lib>).

set(QVN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wno-unused-parameter -Wno-missing-field-initializers)
if(QVN_WERROR)
  list(APPEND QVN_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false positives from inlined libstdc++ string code at -O2.
  list(APPEND QVN_WARNINGS -Wno-restrict -Wno-error=array-bounds -Wno-error=stringop-overflow
       -Wno-error=stringop-overread -Wno-error=maybe-uninitialized)
endif()

if(QVN_SANITIZE)
  string(REPLACE ";" "," _san "${QVN_SANITIZE}")
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_san})
endif()

if(QVN_FUZZ)
  # Coverage instrumentation for every library, so the fuzzers see inside them.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# qvn_library(<name> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# Builds qvn_<name> from every .cpp below the calling folder.
function(qvn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  if(_srcs)
    add_library(qvn_${name} STATIC ${_srcs})
    target_include_directories(qvn_${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_compile_options(qvn_${name} PRIVATE ${QVN_WARNINGS})
    target_link_libraries(qvn_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    # Nothing built yet: a header-only placeholder keeps dependants linking.
    add_library(qvn_${name} INTERFACE)
    target_include_directories(qvn_${name} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(qvn_${name} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
  add_library(qvn::${name} ALIAS qvn_${name})
endfunction()

# qvn_executable(<name> SOURCES... DEPS ...)
function(qvn_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QVN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  # Exported symbols let logged backtraces name the executable's own functions.
  target_link_options(${name} PRIVATE -rdynamic)
endfunction()
