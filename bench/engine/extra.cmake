# The UI render benchmark measures against cairo drawing the same quads.
pkg_check_modules(CAIRO IMPORTED_TARGET cairo)
if(TARGET bench_engine_RenderBench AND CAIRO_FOUND)
  target_link_libraries(bench_engine_RenderBench PRIVATE PkgConfig::CAIRO)
  target_compile_definitions(bench_engine_RenderBench PRIVATE QVN_HAVE_CAIRO=1)
endif()
# The text benchmark measures against hb_shape of the same lines.
pkg_check_modules(HB_BENCH IMPORTED_TARGET harfbuzz)
if(TARGET bench_engine_TextBench AND HB_BENCH_FOUND)
  target_link_libraries(bench_engine_TextBench PRIVATE PkgConfig::HB_BENCH)
endif()
