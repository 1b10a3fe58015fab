# cmake -DFROM=file-or-folder -DTO=folder -P VdFuzzCopySeeds.cmake
# Copies one seed file, or every file of a seed folder, into TO.
if(IS_DIRECTORY "${FROM}")
  file(GLOB files "${FROM}/*")
else()
  set(files "${FROM}")
endif()
foreach(f IN LISTS files)
  if(NOT IS_DIRECTORY "${f}")
    file(COPY "${f}" DESTINATION "${TO}")
  endif()
endforeach()
