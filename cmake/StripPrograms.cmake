# Run by CPack on the staged package: strips the programs as dh_strip does, symbols and the compiler's notes.
foreach(program IN LISTS CPACK_MANDELBROT_PROGRAMS)
  execute_process(
    COMMAND ${CPACK_MANDELBROT_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note
            ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
