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

# corvix_no_gnu_unique_linked(<target>) does the same for every static
# library the target links, directly or through other static libraries, so a
# loadable module that is built over our libraries unloads with all of them.
function(corvix_no_gnu_unique_linked target)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(linked ${current} LINK_LIBRARIES)
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS linked interface)
      # A static library's private links arrive as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(NOT TARGET ${item} OR item IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${item})
      get_target_property(imported ${item} IMPORTED)
      get_target_property(type ${item} TYPE)
      if(imported)
        continue()
      endif()
      if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
        corvix_no_gnu_unique(${item})
        list(APPEND pending ${item})
      elseif(type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND pending ${item})
      endif()
    endforeach()
  endwhile()
endfunction()
