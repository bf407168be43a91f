# The UI template tests build a bundle with the content tool.
if(TARGET qvn-content)
  add_dependencies(test_engine qvn-content)
  target_compile_definitions(test_engine PRIVATE QVN_CONTENT_TOOL="$<TARGET_FILE:qvn-content>")
endif()
if(TARGET qvn-uishot)
  add_dependencies(test_engine qvn-uishot)
  target_compile_definitions(test_engine PRIVATE QVN_UISHOT_TOOL="$<TARGET_FILE:qvn-uishot>")
endif()
