# The BI record schema, compiled by protoc into the build tree: the independent reader and
# writer of the record tests.
set(_qvn_bi_proto ${CMAKE_CURRENT_SOURCE_DIR}/sdkhost/bi_records.proto)
set(_qvn_bi_gen ${CMAKE_BINARY_DIR}/generated/tests/sdkhost)
add_custom_command(
  OUTPUT ${_qvn_bi_gen}/bi_records.pb.cc ${_qvn_bi_gen}/bi_records.pb.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_qvn_bi_gen}
  COMMAND protobuf::protoc --cpp_out=${_qvn_bi_gen} -I ${CMAKE_CURRENT_SOURCE_DIR}/sdkhost ${_qvn_bi_proto}
  DEPENDS ${_qvn_bi_proto} protobuf::protoc
  COMMENT "protoc bi_records.proto")
set_source_files_properties(${_qvn_bi_gen}/bi_records.pb.cc PROPERTIES COMPILE_OPTIONS "-w")
target_sources(test_sdkhost PRIVATE ${_qvn_bi_gen}/bi_records.pb.cc)
target_include_directories(test_sdkhost PRIVATE ${_qvn_bi_gen})
target_link_libraries(test_sdkhost PRIVATE protobuf::libprotobuf)
