target_link_libraries(test_network PRIVATE OpenSSL::Crypto)
