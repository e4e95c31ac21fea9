# Programs that users download ship without debug information: after each
# link it is moved into PROGRAM.debug beside the program (next to tidewell.exe
# in the build folder), and the program names that file in a GNU debug link,
# so gdb and other debuggers find it again. Builds without optimisation, and
# the sanitizer build, keep it inside.
function(tidewell_separate_debug_info target)
  if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" OR TIDEWELL_SANITIZE)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy is needed to keep debug information apart from ${target}")
  endif()
  set(program $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${program} ${program}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${program}.debug ${program}
    COMMENT "Keeping the debug information of ${target} apart"
    VERBATIM)
endfunction()
