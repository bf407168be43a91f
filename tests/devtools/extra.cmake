# Extra build steps of test_devtools: the remote service tests use the network tests' key
# helper (openssl genrsa, XML form by the python peer) and the console peer of the log
# console tests.
target_sources(test_devtools PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/network/NetTestUtil.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/core/console/ConsoleTestSupport.cpp)
target_include_directories(test_devtools PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/network
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/core/console)

# A loaded assembly whose types the expression language reaches (module/ProbeModule.cc).
add_library(qvn_test_devtools_probe MODULE ${CMAKE_CURRENT_SOURCE_DIR}/devtools/module/ProbeModule.cc)
target_include_directories(qvn_test_devtools_probe PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(qvn_test_devtools_probe PRIVATE ${QVN_WARNINGS})
add_dependencies(test_devtools qvn_test_devtools_probe)
target_compile_definitions(test_devtools PRIVATE QVN_TEST_PROBE_MODULE="$<TARGET_FILE:qvn_test_devtools_probe>")

# The panel's tests hand it the game service's entrance facts, as the app shell does.
target_link_libraries(test_devtools PRIVATE qvn_sdkhost)
