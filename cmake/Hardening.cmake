# The hardening Debian builds its packages with (dpkg-buildflags, plus
# bindnow): stack protector, checked string and memory functions, and a
# read-only relocation table resolved at start. On for every build but the
# sanitizers' and the fuzzers' (they check those things themselves, and
# the checked functions would hide calls from them). The checked functions
# need an optimised build: without one glibc warns, and -Werror stops.
option(VESTA_HARDENING "Build with Debian's hardening flags" ON)
if(VESTA_HARDENING AND NOT VESTA_SANITIZE AND NOT VESTA_FUZZ)
  add_compile_options(-fstack-protector-strong
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
