# The tool tests run the built tools as child processes (apps/ is configured before tests/);
# the readers of the runtime check what the tools wrote.
foreach(_tool qvn-content qvn-tables qvn-gameserver qvn-client)
  if(TARGET ${_tool})
    add_dependencies(test_apps ${_tool})
    string(TOUPPER ${_tool} _macro)
    string(REPLACE "-" "_" _macro ${_macro})
    target_compile_definitions(test_apps PRIVATE ${_macro}_TOOL="$<TARGET_FILE:${_tool}>")
  endif()
endforeach()
target_link_libraries(test_apps PRIVATE qvn_core qvn_resources nlohmann_json::nlohmann_json)

# Extra build steps of test_apps. Each block belongs to one app; append your own block rather
# than editing another.

# ---- qvn-backend: the tests start the built back end and call it through libcurl ----
if(TARGET qvn-backend)
  add_dependencies(test_apps qvn-backend)
  target_compile_definitions(test_apps PRIVATE QVN_BACKEND_BIN="$<TARGET_FILE:qvn-backend>")
  target_include_directories(test_apps PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_apps PRIVATE qvn_backendlib CURL::libcurl nlohmann_json::nlohmann_json)
endif()
# ---- end qvn-backend ----

# ---- qvn-content code index: a small module packed by the tool and loaded back ----
add_library(qvn_test_apps_indexed MODULE ${CMAKE_CURRENT_SOURCE_DIR}/apps/module/IndexedModule.cc)
target_include_directories(qvn_test_apps_indexed PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(qvn_test_apps_indexed PRIVATE ${QVN_WARNINGS})
add_dependencies(test_apps qvn_test_apps_indexed)
target_compile_definitions(test_apps PRIVATE QVN_TEST_INDEXED_MODULE="$<TARGET_FILE:qvn_test_apps_indexed>")
target_link_libraries(test_apps PRIVATE qvn_infrastructure)
# ---- end qvn-content code index ----

# ---- qvn-client play: the demo's gameplay module the session test packs as content ----
if(TARGET qvn-demo-game)
  add_dependencies(test_apps qvn-demo-game)
  target_compile_definitions(test_apps PRIVATE QVN_DEMO_GAME_MODULE="$<TARGET_FILE:qvn-demo-game>")
endif()
# ---- end qvn-client play ----

# ---- the docs' commands: every tool the docs name, run for its --help ----
if(TARGET qvn-uishot)
  add_dependencies(test_apps qvn-uishot)
  target_compile_definitions(test_apps PRIVATE QVN_UISHOT_TOOL="$<TARGET_FILE:qvn-uishot>")
endif()
# ---- end the docs' commands ----

# ---- store purchases through the start-up: the tests' scripted store libraries ----
target_link_libraries(test_apps PRIVATE qvn_testphone)
# ---- end store purchases ----

# ---- qvn-gameserver demo mode: the demo's message set ----
target_link_libraries(test_apps PRIVATE qvn_demo_messages)
# ---- end qvn-gameserver demo mode ----

# ---- the demo's content: the test reads what the build made of apps/qvn-demo-game/content ----
if(TARGET qvn-demo-content)
  add_dependencies(test_apps qvn-demo-content)
  target_compile_definitions(test_apps PRIVATE
    QVN_DEMO_CONTENT_DIR="${CMAKE_BINARY_DIR}/apps/qvn-demo-game/content")
endif()
# ---- end the demo's content ----
