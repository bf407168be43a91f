# Builds the demo's content with the project's tools:
#   cmake -DSRC=<this folder> -DOUT=<folder> -DCONTENT=<qvn-content> -DTABLES=<qvn-tables>
#         -DMODULE=<DemoGame.so> -P build.cmake
# OUT gets src/ (this folder plus what the table and audio tools and the module add under
# src/built/), package/ and cdn/.
foreach(_var SRC OUT CONTENT TABLES MODULE)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "build.cmake needs -D${_var}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "demo content: ${ARGN} failed (${_rc}):\n${_out}${_err}")
  endif()
endfunction()

set(_stage "${OUT}/src")
file(REMOVE_RECURSE "${_stage}" "${OUT}/package" "${OUT}/cdn")
file(COPY "${SRC}/" DESTINATION "${_stage}" PATTERN "build.cmake" EXCLUDE)
file(MAKE_DIRECTORY "${_stage}/built/i18n" "${_stage}/built/config" "${_stage}/built/audio")
run("${TABLES}" text "${_stage}/tables/texts.tsv" "${_stage}/built/i18n")
run("${TABLES}" config "${_stage}/tables/DemoItem.tsv" "${_stage}/built/config/DemoItem.bytes")
run("${CONTENT}" audio "${_stage}/audio/audio.json" "${_stage}/built/audio")
file(COPY_FILE "${MODULE}" "${_stage}/built/DemoGame.dll.bytes")
run("${CONTENT}" build "${_stage}" "${OUT}")
