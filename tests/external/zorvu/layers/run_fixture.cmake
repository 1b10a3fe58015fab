# Configures and builds the layer fixture in one variant, printing what the
# configure and the build said; fails when either failed.
#
#   cmake -DFIXTURE=dir -DBINARY=dir -DVARIANT=name -DVD_CMAKE_DIR=dir -P run_fixture.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${BINARY})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${BINARY} -G Ninja -DVARIANT=${VARIANT}
          -DVD_CMAKE_DIR=${VD_CMAKE_DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the configure failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build failed")
endif()
