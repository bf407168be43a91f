# Small native modules standing in for downloaded script assemblies and method patches.
# They reach the test executable's own code (its log sink) through its exported symbols.
set(_hotfix_dir ${CMAKE_CURRENT_SOURCE_DIR}/infrastructure/hotfix/module)
foreach(_name GameA GameB NoEntry)
  add_library(qvn_test_asm_${_name} MODULE ${_hotfix_dir}/GameModule.cc)
  target_include_directories(qvn_test_asm_${_name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(qvn_test_asm_${_name} PRIVATE ${QVN_WARNINGS})
  target_compile_definitions(qvn_test_asm_${_name} PRIVATE QVN_TEST_ASSEMBLY="${_name}")
  add_dependencies(test_infrastructure qvn_test_asm_${_name})
  target_compile_definitions(test_infrastructure PRIVATE QVN_TEST_ASM_${_name}="$<TARGET_FILE:qvn_test_asm_${_name}>")
endforeach()
target_compile_definitions(qvn_test_asm_NoEntry PRIVATE QVN_TEST_NO_ENTRY=1)
