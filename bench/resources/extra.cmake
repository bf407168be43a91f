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
  endif()
  target_link_libraries(bench_resources_ContentUpdateBench PRIVATE CURL::libcurl ZLIB::ZLIB)
endif()
