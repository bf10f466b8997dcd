# layers_compile.cmake - with the behaviours' include path (INCLUDES), a
# behaviour that includes platform/ and another behaviour folder compiles,
# and one that includes engine/, app/ or desktop/ does not, for want of
# the header. Run by ctest: cmake -DCXX=... -DINCLUDES=... -P this file.
set(work ${CMAKE_CURRENT_BINARY_DIR}/layers-compile)
file(MAKE_DIRECTORY ${work})
set(flags -std=c++20 -fsyntax-only -DGLM_ENABLE_EXPERIMENTAL -DGLM_FORCE_XYZW_ONLY)
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()

function(probe name header)
  file(WRITE ${work}/${name}.cpp "#include \"platform/Component.h\"\n#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} ${flags} ${work}/${name}.cpp RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  set(rc ${rc} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

probe(allowed "core/Zo_StageMove.h")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "layers: a behaviour including platform/ and core/ does not compile:\n${err}")
endif()
foreach(header engine/Runtime.h engine/Access.h app/Session.h desktop/Renderer.h)
  string(MAKE_C_IDENTIFIER ${header} name)
  probe(${name} ${header})
  if(rc EQUAL 0)
    message(FATAL_ERROR "layers: a behaviour including \"${header}\" compiles")
  endif()
  string(FIND "${err}" "${header}: No such file or directory" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "layers: a behaviour including \"${header}\" fails for another reason:\n${err}")
  endif()
endforeach()
message(STATUS "layers: the behaviours' include path keeps engine/, app/ and desktop/ out")
