# Random valid JSON documents with Node's reading of each (JSON.parse), the
# oracle of the launcher's JSON reader; fixed seed, made at build time into
# fixtures/json beside the working folder of the test program that reads it.
find_program(VD_NODE node REQUIRED)
function(vd_json_corpus test_target fixtures)
  add_custom_command(
    OUTPUT ${fixtures}/json/corpus.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fixtures}/json
    COMMAND ${VD_NODE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/parsers/json_corpus.mjs ${fixtures}/json/corpus.txt
            1500 20260807
    DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/parsers/json_corpus.mjs
    COMMENT "JSON documents read by Node")
  add_custom_target(${test_target}_json_corpus DEPENDS ${fixtures}/json/corpus.txt)
  add_dependencies(${test_target} ${test_target}_json_corpus)
endfunction()
