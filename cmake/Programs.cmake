# The programs a user runs, apart from the test suites: what `make demo`
# builds (target demo-programs) and the package installs. The two outside
# libraries join when their targets exist; whether they do is known only
# once every folder has been read, hence the deferred call.
set(VESTA_PROGRAM_TARGETS vesta-agent vesta-exchange vesta-client)
set(VESTA_LIBRARY_TARGETS agentk9 desksrvr)

# vesta_present_targets(out target...): those of the targets that exist.
function(vesta_present_targets out)
  set(present)
  foreach(target ${ARGN})
    if(TARGET ${target})
      list(APPEND present ${target})
    endif()
  endforeach()
  set(${out} ${present} PARENT_SCOPE)
endfunction()

function(vesta_add_demo_programs)
  vesta_present_targets(targets ${VESTA_PROGRAM_TARGETS} ${VESTA_LIBRARY_TARGETS})
  add_custom_target(demo-programs)
  if(targets)
    add_dependencies(demo-programs ${targets})
  endif()
endfunction()
cmake_language(DEFER CALL vesta_add_demo_programs)
