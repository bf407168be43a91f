# The SDK tests start the built local back end (its test fixture is shared with the back
# end's own tests) and run python for expected values.
if(TARGET qvn-backend)
  add_dependencies(test_sdk qvn-backend)
  target_sources(test_sdk PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/apps/backend/BackendFixture.cpp)
  target_compile_definitions(test_sdk PRIVATE QVN_BACKEND_BIN="$<TARGET_FILE:qvn-backend>")
  target_link_libraries(test_sdk PRIVATE CURL::libcurl nlohmann_json::nlohmann_json)
endif()
