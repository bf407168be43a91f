# The content tool runs end to end in the tests.
if(TARGET qvn-content)
  add_dependencies(test_resources qvn-content)
  target_compile_definitions(test_resources PRIVATE QVN_CONTENT_TOOL="$<TARGET_FILE:qvn-content>")
endif()
# The headless client and the demo script run end to end in the tests.
if(TARGET qvn-client)
  add_dependencies(test_resources qvn-client)
  target_compile_definitions(test_resources PRIVATE QVN_CLIENT="$<TARGET_FILE:qvn-client>")
endif()
