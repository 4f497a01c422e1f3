# VESTA_SANITIZE=address,undefined builds everything with those sanitizers.
# Undefined behaviour then ends the program, so a test that meets it fails.
set(VESTA_SANITIZE "" CACHE STRING "Comma-separated sanitizers (address,undefined)")
if(VESTA_SANITIZE)
  add_compile_options(-fsanitize=${VESTA_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  # The dynamic-type check reads the vtable through a pipe it opens on the
  # spot; in a test that uses up the file descriptors on purpose it then
  # reports a sound object as of the wrong type.
  if(VESTA_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=vptr)
  endif()
  add_link_options(-fsanitize=${VESTA_SANITIZE})
  # GCC's flow analysis sees through the sanitizers' checks poorly and warns
  # of uninitialised values inside the standard library (std::regex,
  # std::function); the plain build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
