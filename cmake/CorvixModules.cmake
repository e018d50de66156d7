# corvix_no_gnu_unique(<target>...) builds the targets without GCC's unique
# symbols. The loader never unmaps a library that defines one (dlclose keeps
# it mapped for the rest of the process), so a loadable module, and every
# static library linked into one, needs this for an unload to really drop the
# module and a reload to start from fresh state.
function(corvix_no_gnu_unique)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -fno-gnu-unique)
    endforeach()
  endif()
endfunction()
