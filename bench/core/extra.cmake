# The dispatch benchmark's message, compiled by protoc into the build tree.
set(_qvn_bench_proto ${CMAKE_CURRENT_SOURCE_DIR}/core/BenchMessages.proto)
set(_qvn_bench_gen ${CMAKE_BINARY_DIR}/generated/bench/core)
add_custom_command(
  OUTPUT ${_qvn_bench_gen}/BenchMessages.pb.cc ${_qvn_bench_gen}/BenchMessages.pb.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_qvn_bench_gen}
  COMMAND protobuf::protoc --cpp_out=${_qvn_bench_gen} -I ${CMAKE_CURRENT_SOURCE_DIR}/core ${_qvn_bench_proto}
  DEPENDS ${_qvn_bench_proto} protobuf::protoc
  COMMENT "protoc BenchMessages.proto")
# Generated code is not held to the project's warning flags.
set_source_files_properties(${_qvn_bench_gen}/BenchMessages.pb.cc PROPERTIES COMPILE_OPTIONS "-w")
target_sources(bench_core_MessageBench PRIVATE ${_qvn_bench_gen}/BenchMessages.pb.cc)
target_include_directories(bench_core_MessageBench PRIVATE ${_qvn_bench_gen})
target_link_libraries(bench_core_MessageBench PRIVATE protobuf::libprotobuf)

# The right-to-left benchmark's reference calls fribidi itself.
pkg_check_modules(QVN_BENCH_FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
target_link_libraries(bench_core_RtlTextBench PRIVATE PkgConfig::QVN_BENCH_FRIBIDI)

# The device benchmark reads the demo's phone.
target_link_libraries(bench_core_DeviceBench PRIVATE qvn_demophone)
