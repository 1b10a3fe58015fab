# VD_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (Linux tree only); VD_TSAN=ON with
# ThreadSanitizer instead.
option(VD_SANITIZE "Build with ASan and UBSan" OFF)
option(VD_TSAN "Build with ThreadSanitizer" OFF)

if(VD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VD_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
