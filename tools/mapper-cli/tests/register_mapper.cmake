# Prepares the private registry store the command-line tests run against: the
# mapper library's folder as the module directory, then the library's
# registration by comreg, as an administrator would do it.
# Arguments: -DSTORE=<file> -DMODULES=<folder> -DCOMREG=<comreg> -DMODULE=<file name>
file(REMOVE "${STORE}")
file(WRITE "${STORE}"
  "CORVIX REGISTRY 1\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvix\\COM]\n\"ModulePath\"=\"${MODULES}\"\n\n")
file(CHMOD "${STORE}" PERMISSIONS OWNER_READ OWNER_WRITE)
set(ENV{CORVIX_REGISTRY} "${STORE}")
execute_process(COMMAND "${COMREG}" "${MODULE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "comreg ${MODULE} failed: ${result}")
endif()
