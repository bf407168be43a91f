# The SDK tests start the built local back end (its test fixture is shared with the back
# end's own tests) and run python for expected values.
if(TARGET qvn-backend)
  add_dependencies(test_sdk qvn-backend)
  target_sources(test_sdk PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/apps/backend/BackendFixture.cpp)
  target_compile_definitions(test_sdk PRIVATE QVN_BACKEND_BIN="$<TARGET_FILE:qvn-backend>")
  target_link_libraries(test_sdk PRIVATE CURL::libcurl nlohmann_json::nlohmann_json)
endif()

# A tiny SDK update module for the self-update tests (loaded from a checked private copy).
add_library(zel_test_update MODULE ${CMAKE_CURRENT_SOURCE_DIR}/sdk/hotupdate/module/TestUpdateModule.cc)
target_include_directories(zel_test_update PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(zel_test_update PRIVATE QVN_TEST_UPDATE_VERSION="9.9.9-test")
add_dependencies(test_sdk zel_test_update)
target_compile_definitions(test_sdk PRIVATE QVN_TEST_UPDATE_MODULE="$<TARGET_FILE:zel_test_update>")
# The content tool packs SDK updates.
if(TARGET qvn-content)
  add_dependencies(test_sdk qvn-content)
  target_compile_definitions(test_sdk PRIVATE QVN_CONTENT_TOOL="$<TARGET_FILE:qvn-content>")
endif()
