# Checks that each object compiled for an instruction set (EscapeKernel<Set>, TightLoop<Set>) defines only
# its entry point. An inline function or template instantiation it defined for the linker to share could
# be picked for code that runs on a processor without that set.
#   cmake -DNM=... -DOBJECTS=a.o|b.o|... -P CheckInstructionSetObjects.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(checked 0)
foreach(object IN LISTS objects)
  if(NOT object MATCHES "(EscapeKernel|TightLoop)(Sse2|Avx2|Avx512|Neon)\\.cpp\\.o$")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} --defined-only --extern-only ${object}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}: ${errors}")
  endif()
  string(REPLACE "\n" ";" symbols "${symbols}")
  foreach(symbol IN LISTS symbols)
    if(symbol STREQUAL "" OR symbol MATCHES " T .*(escapeColumns|tightLoop)(Sse2|Avx2|Avx512|Neon)"
       OR symbol MATCHES " V DW\\.ref\\.__gxx_personality_v0$"
       # Type information is data, the same whatever the instruction set (the sanitizer's type checks want it).
       OR symbol MATCHES " V _ZT[IS]")
      continue()
    endif()
    message(FATAL_ERROR "${object} defines more than its entry point:\n  ${symbol}")
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no object of an instruction set among:\n${objects}")
endif()
