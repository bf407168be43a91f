# The evaluator benchmark's reference: muParser on the same expression (benchmarks only).
find_package(muparser CONFIG QUIET)
if(TARGET muparser::muparser)
  target_link_libraries(bench_devtools_ExprBench PRIVATE muparser::muparser)
  target_compile_definitions(bench_devtools_ExprBench PRIVATE QVN_HAVE_MUPARSER=1)
endif()
