# Paths that only the installation knows. A file configured with
#   set(RIMO_INSTALL_PREFIX ${RIMO_INSTALL_PREFIX_MARK})
#   configure_file(x.in x @ONLY)
# holds a mark where x.in has @RIMO_INSTALL_PREFIX@, and
#   rimo_install_configured(FILE x DESTINATION dir COMPONENT component)
# installs it with the mark replaced by the prefix the installation goes to, as it is known
# when installing (`cmake --install --prefix`, or /usr for the package), so that absolute
# paths in a desktop entry or a pkg-config file name the tree they sit in.
set(RIMO_INSTALL_PREFIX_MARK "%{install-prefix}")

function(rimo_install_configured)
  cmake_parse_arguments(ARG "" "FILE;DESTINATION;COMPONENT" "" ${ARGN})
  get_filename_component(name ${ARG_FILE} NAME)
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/install-configured/${name})
  install(CODE "
    file(READ \"${ARG_FILE}\" text)
    string(REPLACE \"${RIMO_INSTALL_PREFIX_MARK}\" \"\${CMAKE_INSTALL_PREFIX}\" text \"\${text}\")
    file(WRITE \"${staged}\" \"\${text}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ARG_DESTINATION}\" TYPE FILE
      FILES \"${staged}\")"
    COMPONENT ${ARG_COMPONENT})
endfunction()
