# Extra build steps of test_core. Each block belongs to one area of core; append your
# own block rather than editing another.

# ---- connection: the test messages, compiled by protoc into the build tree ----
set(_qvn_conn_proto ${CMAKE_CURRENT_SOURCE_DIR}/core/connection/test_messages.proto)
set(_qvn_conn_gen ${CMAKE_BINARY_DIR}/generated/tests/connection)
add_custom_command(
  OUTPUT ${_qvn_conn_gen}/test_messages.pb.cc ${_qvn_conn_gen}/test_messages.pb.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_qvn_conn_gen}
  COMMAND protobuf::protoc --cpp_out=${_qvn_conn_gen} -I ${CMAKE_CURRENT_SOURCE_DIR}/core/connection ${_qvn_conn_proto}
  DEPENDS ${_qvn_conn_proto} protobuf::protoc
  COMMENT "protoc test_messages.proto")
# Generated code is not held to the project's warning flags.
set_source_files_properties(${_qvn_conn_gen}/test_messages.pb.cc PROPERTIES COMPILE_OPTIONS "-w")
target_sources(test_core PRIVATE ${_qvn_conn_gen}/test_messages.pb.cc)
target_include_directories(test_core PRIVATE ${_qvn_conn_gen})
target_link_libraries(test_core PRIVATE protobuf::libprotobuf ZLIB::ZLIB)
# ---- end connection ----

# ---- config: the table tests run the qvn-tables tool (apps/ is configured before tests/) ----
if(TARGET qvn-tables)
  add_dependencies(test_core qvn-tables)
  target_compile_definitions(test_core PRIVATE QVN_TABLES_TOOL="$<TARGET_FILE:qvn-tables>")
endif()
# ---- end config ----

# ---- device: the audio-folder tests run the qvn-content tool ----
if(TARGET qvn-content)
  add_dependencies(test_core qvn-content)
  target_compile_definitions(test_core PRIVATE QVN_CONTENT_TOOL="$<TARGET_FILE:qvn-content>")
endif()
# ---- end device ----

# ---- ui: the sprite-pack picture is compared with one qvn-uishot renders ----
if(TARGET qvn-uishot)
  add_dependencies(test_core qvn-uishot)
  target_compile_definitions(test_core PRIVATE QVN_UISHOT_TOOL="$<TARGET_FILE:qvn-uishot>")
endif()
# ---- end ui ----
