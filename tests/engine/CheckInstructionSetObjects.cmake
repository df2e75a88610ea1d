# Checks that each object compiled for an instruction set (the engine's list of them, EscapeKernel<Set>.cpp)
# defines only its entry point, the path's kernel. An inline function or template instantiation it defined
# for the linker to share could be picked for code that runs on a processor without that set.
#   cmake -DNM=... -DSOURCES=a.cpp|b.cpp|... -DOBJECTS=x/a.cpp.o|y/b.cpp.o|... -P CheckInstructionSetObjects.cmake
string(REPLACE "|" ";" sources "${SOURCES}")
string(REPLACE "|" ";" objects "${OBJECTS}")
list(LENGTH sources named)
if(named EQUAL 0)
  message(FATAL_ERROR "no source of an instruction set named")
endif()
# Each source named has its one object, so that none goes unchecked.
foreach(source IN LISTS sources)
  set(found)
  foreach(object IN LISTS objects)
    get_filename_component(name ${object} NAME)
    if(name STREQUAL "${source}.o")
      list(APPEND found ${object})
    endif()
  endforeach()
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${count} objects of ${source} among:\n${objects}")
  endif()
  execute_process(COMMAND ${NM} --defined-only --extern-only ${found}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${found}: ${errors}")
  endif()
  string(REPLACE "\n" ";" symbols "${symbols}")
  # The entry point: the path's kernel, constant data that refers to the object's own functions alone.
  set(entryPoint "_ZN6engine[0-9]+[a-z0-9]+KernelE")
  set(entryPoints 0)
  foreach(symbol IN LISTS symbols)
    if(symbol STREQUAL "" OR symbol MATCHES " V DW\\.ref\\.__gxx_personality_v0$"
       # Type information is data, the same whatever the instruction set (the sanitizer's type checks want it).
       OR symbol MATCHES " V _ZT[IS]"
       # AddressSanitizer's byte that tells it where a global is defined twice.
       OR symbol MATCHES " B __odr_asan\\.${entryPoint}$")
      continue()
    endif()
    if(symbol MATCHES " [DR] ${entryPoint}$")
      math(EXPR entryPoints "${entryPoints} + 1")
      continue()
    endif()
    message(FATAL_ERROR "${found} defines more than its entry point:\n  ${symbol}")
  endforeach()
  if(NOT entryPoints EQUAL 1)
    message(FATAL_ERROR "${found} defines ${entryPoints} kernels in place of one")
  endif()
endforeach()
message(STATUS "the ${named} objects of an instruction set define their kernel alone")
