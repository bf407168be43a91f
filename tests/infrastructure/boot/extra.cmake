# The boot tests build content with the content tool and start the local back end, whose
# test fixture is shared with the back end's own tests.
if(TARGET qvn-content)
  add_dependencies(test_infrastructure qvn-content)
  target_compile_definitions(test_infrastructure PRIVATE QVN_CONTENT_TOOL="$<TARGET_FILE:qvn-content>")
endif()
if(TARGET qvn-backend)
  add_dependencies(test_infrastructure qvn-backend)
  target_sources(test_infrastructure PRIVATE ${CMAKE_SOURCE_DIR}/tests/apps/backend/BackendFixture.cpp)
  target_compile_definitions(test_infrastructure PRIVATE QVN_BACKEND_BIN="$<TARGET_FILE:qvn-backend>")
  target_link_libraries(test_infrastructure PRIVATE CURL::libcurl nlohmann_json::nlohmann_json)
endif()
# The client's boot verb runs end to end.
if(TARGET qvn-client)
  add_dependencies(test_infrastructure qvn-client)
  target_compile_definitions(test_infrastructure PRIVATE QVN_CLIENT="$<TARGET_FILE:qvn-client>")
endif()
# The demo game's gameplay assembly, served as downloaded content in the start-up tests.
if(TARGET qvn-demo-game)
  add_dependencies(test_infrastructure qvn-demo-game)
  target_compile_definitions(test_infrastructure PRIVATE QVN_DEMO_GAME_MODULE="$<TARGET_FILE:qvn-demo-game>")
  # The module calls the framework and the SDK through the executable's exported symbols, so
  # the executable carries all of them, as qvn-client does.
  get_property(_faces GLOBAL PROPERTY QVN_GAMEPLAY_FACES)
  set(_whole "LINKER:--whole-archive")
  foreach(_lib ${_faces})
    list(APPEND _whole "$<TARGET_FILE:${_lib}>")
  endforeach()
  list(APPEND _whole "LINKER:--no-whole-archive")
  target_link_options(test_infrastructure PRIVATE ${_whole})
endif()
# ICU's regular expressions are the oracle of the agreement text's link finder.
target_link_libraries(test_infrastructure PRIVATE PkgConfig::ICU)
