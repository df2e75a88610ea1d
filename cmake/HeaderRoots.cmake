# Include roots per target, generated in the build tree, so that the layering holds in the compiler too.
#
# target_header_roots(<target> PREFIX <prefix> [PUBLIC <header>...] [PRIVATE <header>...])
#
# Links each header of the target's source folder into one of two roots under <prefix>/: the public
# root, which the target and whatever links it sees, and the private root, which only the target sees
# and, through the INTERFACE target <target>_internals, its tests and benchmarks. Sources stay where they
# are and are included as "<prefix>/<header>"; a header of a layer the target does not link is not found.
function(target_header_roots target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "PUBLIC;PRIVATE")
  if(NOT arg_PREFIX)
    message(FATAL_ERROR "target_header_roots(${target}) needs a PREFIX")
  endif()
  set(roots ${CMAKE_BINARY_DIR}/include/${target})
  # Anew at every configure, so that a header taken off a list is gone from its root too.
  file(REMOVE_RECURSE ${roots})
  foreach(scope IN ITEMS PUBLIC PRIVATE)
    string(TOLOWER ${scope} root)
    set(root ${roots}/${root})
    file(MAKE_DIRECTORY ${root}/${arg_PREFIX})
    foreach(header IN LISTS arg_${scope})
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      if(NOT EXISTS ${source})
        message(FATAL_ERROR "target_header_roots(${target}): no header ${source}")
      endif()
      get_filename_component(folder ${root}/${arg_PREFIX}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      # A link, not a copy: the compiler's messages lead to the file in the source tree.
      file(CREATE_LINK ${source} ${root}/${arg_PREFIX}/${header} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
  endforeach()
  add_library(${target}_internals INTERFACE)
  target_include_directories(${target}_internals INTERFACE ${roots}/private)
  target_link_libraries(${target}_internals INTERFACE ${target})
endfunction()
