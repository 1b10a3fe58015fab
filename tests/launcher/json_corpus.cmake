# Random valid JSON documents with Node's reading of each (JSON.parse), the
# oracle of the launcher's JSON reader; fixed seed, made at build time.
find_program(VD_NODE node REQUIRED)
set(VD_JSON_CORPUS ${CMAKE_CURRENT_BINARY_DIR}/fixtures/json/corpus.txt)
add_custom_command(
  OUTPUT ${VD_JSON_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fixtures/json
  COMMAND ${VD_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/json_corpus.mjs ${VD_JSON_CORPUS} 1500 20260807
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/json_corpus.mjs
  COMMENT "JSON documents read by Node")
add_custom_target(launcher_json_corpus DEPENDS ${VD_JSON_CORPUS})
add_dependencies(launcher_test launcher_json_corpus)
