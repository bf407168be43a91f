# The content-update benchmark builds its content with the content tool, serves it with the
# tests' nginx helper and measures libcurl beside the client.
if(TARGET bench_resources_ContentUpdateBench)
  if(TARGET qvn-content)
    add_dependencies(bench_resources_ContentUpdateBench qvn-content)
    target_compile_definitions(bench_resources_ContentUpdateBench PRIVATE
      QVN_CONTENT_TOOL="$<TARGET_FILE:qvn-content>")
  endif()
  if(TARGET qvn_testsupport)
    target_link_libraries(bench_resources_ContentUpdateBench PRIVATE qvn_testsupport)
  else()
    # A build without the tests: the two helpers it needs, compiled in.
    target_sources(bench_resources_ContentUpdateBench PRIVATE
      ${CMAKE_SOURCE_DIR}/tests/support/TestSupport.cpp ${CMAKE_SOURCE_DIR}/tests/support/Nginx.cpp)
    target_include_directories(bench_resources_ContentUpdateBench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(bench_resources_ContentUpdateBench PRIVATE QVN_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_link_libraries(bench_resources_ContentUpdateBench PRIVATE qvn_engine Threads::Threads)
  endif()
  target_link_libraries(bench_resources_ContentUpdateBench PRIVATE CURL::libcurl ZLIB::ZLIB)
endif()
