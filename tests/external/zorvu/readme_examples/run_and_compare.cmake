# Runs a README host example (through the cross tree's emulator when there
# is one) and compares what it prints with what the README says it prints.
#   cmake -DPROGRAM=... -DEXPECTED=... [-DEMULATOR=...] -P run_and_compare.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
  OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}:\n${printed}${errors}")
endif()
string(REPLACE "\r\n" "\n" printed "${printed}")
file(READ ${EXPECTED} expected)
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed:\n${printed}\nthe README says:\n${expected}")
endif()
message(STATUS "prints what the README says:\n${printed}")
