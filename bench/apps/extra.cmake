# ---- qvn-backend: the benchmark starts the built back end and nginx through the test support ----
if(TARGET bench_apps_BackendBench)
  if(TARGET qvn_testsupport AND TARGET qvn-backend)
    add_dependencies(bench_apps_BackendBench qvn-backend)
    target_compile_definitions(bench_apps_BackendBench PRIVATE QVN_BACKEND_BIN="$<TARGET_FILE:qvn-backend>")
    target_sources(bench_apps_BackendBench PRIVATE ${CMAKE_SOURCE_DIR}/tests/apps/backend/BackendFixture.cpp)
    target_include_directories(bench_apps_BackendBench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(bench_apps_BackendBench PRIVATE qvn_testsupport CURL::libcurl nlohmann_json::nlohmann_json
                          OpenSSL::SSL OpenSSL::Crypto SQLite::SQLite3 Threads::Threads)
  else()
    set_target_properties(bench_apps_BackendBench PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endif()
# ---- end qvn-backend ----
