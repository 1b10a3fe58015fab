# Runs a host example of the documentation (through the cross tree's emulator
# when there is one) and compares what it prints with what its page says it
# prints.
#   cmake -DPROGRAM=... -DEXPECTED=... [-DEMULATOR=...] -P run_and_compare.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
  OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}:\n${printed}${errors}")
endif()
string(REPLACE "\r\n" "\n" printed "${printed}")
file(READ ${EXPECTED} expected)
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed:\n${printed}\nthe page says:\n${expected}")
endif()
message(STATUS "prints what the page says:\n${printed}")
