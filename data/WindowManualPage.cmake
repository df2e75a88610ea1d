# Writes the window's manual page from mandelbrot.1.in, with the render paths that mandelbrot-render's help names
# in place of @MANDELBROT_RENDER_PATHS@: ".BR plain ," and so on, the last two joined by "or".
#   cmake -DRENDERER=... -DRENDER_PATHS=scripts/render-paths.sh -DINPUT=... -DOUTPUT=...
#         -DMANDELBROT_RELEASE_DATE=... -DPROJECT_VERSION=... -P WindowManualPage.cmake
execute_process(COMMAND bash ${RENDER_PATHS} ${RENDERER}
                OUTPUT_VARIABLE paths OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" paths "${paths}")
list(POP_BACK paths last)
set(lines)
if(paths)
  list(POP_BACK paths beforeLast)
  foreach(path IN LISTS paths)
    list(APPEND lines ".BR ${path} ,")
  endforeach()
  list(APPEND lines ".B ${beforeLast}" "or")
endif()
list(APPEND lines ".B ${last}")
list(JOIN lines "\n" MANDELBROT_RENDER_PATHS)
configure_file(${INPUT} ${OUTPUT} @ONLY)
