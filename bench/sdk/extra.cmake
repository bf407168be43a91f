# The start-up benchmark runs the built local back end on loopback and compares with libcurl.
if(TARGET qvn-backend AND TARGET bench_sdk_InitBench)
  add_dependencies(bench_sdk_InitBench qvn-backend)
  target_compile_definitions(bench_sdk_InitBench PRIVATE QVN_BACKEND_BIN="$<TARGET_FILE:qvn-backend>")
  target_link_libraries(bench_sdk_InitBench PRIVATE CURL::libcurl nlohmann_json::nlohmann_json)
endif()
# The request benchmark's round trip runs against the same back end.
if(TARGET qvn-backend AND TARGET bench_sdk_RequestBench)
  add_dependencies(bench_sdk_RequestBench qvn-backend)
  target_compile_definitions(bench_sdk_RequestBench PRIVATE QVN_BACKEND_BIN="$<TARGET_FILE:qvn-backend>")
  target_link_libraries(bench_sdk_RequestBench PRIVATE CURL::libcurl OpenSSL::Crypto nlohmann_json::nlohmann_json)
endif()
# The storage benchmark compares with raw sqlite3.
if(TARGET bench_sdk_SdkStorageBench)
  target_link_libraries(bench_sdk_SdkStorageBench PRIVATE SQLite::SQLite3)
endif()
# The request benchmark's network library is the demo phone's.
if(TARGET bench_sdk_RequestBench)
  target_link_libraries(bench_sdk_RequestBench PRIVATE qvn_demophone)
endif()
# The start-up benchmark runs on the demo phone, as the headless client does.
if(TARGET bench_sdk_InitBench)
  target_link_libraries(bench_sdk_InitBench PRIVATE qvn_demophone)
endif()
