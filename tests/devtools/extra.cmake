# Extra build steps of test_devtools: the remote service tests use the network tests' key
# helper (openssl genrsa, XML form by the python peer) and the console peer of the log
# console tests.
target_sources(test_devtools PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/network/NetTestUtil.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/core/console/ConsoleTestSupport.cpp)
target_include_directories(test_devtools PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/network
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/core/console)
