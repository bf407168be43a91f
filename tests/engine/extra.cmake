# The UI template tests build a bundle with the content tool.
if(TARGET qvn-content)
  add_dependencies(test_engine qvn-content)
  target_compile_definitions(test_engine PRIVATE QVN_CONTENT_TOOL="$<TARGET_FILE:qvn-content>")
endif()
