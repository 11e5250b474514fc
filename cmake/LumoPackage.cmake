# The installed library as other projects find it: a CMake package (find_package(lumo),
# one component per library, imported targets lumo::system ... lumo::view) and one
# pkg-config file per library plus lumo.pc for all of them. What each library needs is read
# from its link dependencies, so it is stated once, in target_link_libraries; so is which
# libraries need the toolkit, and go into a package of their own.
include(CMakePackageConfigHelpers)

set(LUMO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/lumo)

# A dependency outside lumo as pkg-config and find_package name it. A dependency of a kind
# not listed here stops the configuration, rather than going missing from the package.
function(_lumo_external item out_pkgconfig out_libs out_find)
  set(pkgconfig "")
  set(libs "")
  # The versionless Qt::X is the module of the Qt the tree is built with (RIMO_QT).
  if(item MATCHES "^Qt([56]?)::([A-Za-z0-9]+)$")
    if(CMAKE_MATCH_1)
      set(qt Qt${CMAKE_MATCH_1})
    else()
      set(qt ${RIMO_QT})
    endif()
    set(pkgconfig "${qt}${CMAKE_MATCH_2}")
    set(find "${qt} COMPONENTS ${CMAKE_MATCH_2}")
  elseif(item STREQUAL "OpenGL::GL")
    set(pkgconfig gl)
    set(find OpenGL)
  elseif(item STREQUAL "OpenGL::EGL")
    set(pkgconfig egl)
    set(find "OpenGL COMPONENTS EGL")
  elseif(item STREQUAL "Threads::Threads")
    set(libs "${CMAKE_THREAD_LIBS_INIT}")
    set(find Threads)
  else()
    message(FATAL_ERROR "lumo links ${item}, which the installed package cannot name yet: "
      "add it to _lumo_external in cmake/LumoPackage.cmake")
  endif()
  set(${out_pkgconfig} "${pkgconfig}" PARENT_SCOPE)
  set(${out_libs} "${libs}" PARENT_SCOPE)
  set(${out_find} "${find}" PARENT_SCOPE)
endfunction()

# What a program that links `target` needs: its interface, with the private dependencies
# a static library's users link as well ($<LINK_ONLY:...>). Sets <out>_PUBLIC and
# <out>_LINK_ONLY.
function(_lumo_interface target out)
  get_target_property(items ${target} INTERFACE_LINK_LIBRARIES)
  set(public "")
  set(link_only "")
  foreach(item IN LISTS items)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      list(APPEND link_only ${CMAKE_MATCH_1})
    elseif(item)
      list(APPEND public ${item})
    endif()
  endforeach()
  set(${out}_PUBLIC ${public} PARENT_SCOPE)
  set(${out}_LINK_ONLY ${link_only} PARENT_SCOPE)
endfunction()

# The pkg-config names and extra flags for a list of link items.
function(_lumo_pkgconfig_names items out_requires out_libs)
  set(requires "")
  set(libs "")
  foreach(item IN LISTS items)
    if(NOT item)
      continue()
    elseif(item MATCHES "^lumo_(.+)$")
      list(APPEND requires lumo-${CMAKE_MATCH_1})
    else()
      _lumo_external(${item} pkgconfig extra find)
      list(APPEND requires ${pkgconfig})
      list(APPEND libs ${extra})
    endif()
  endforeach()
  list(REMOVE_ITEM requires "")
  string(REPLACE ";" " " requires "${requires}")
  string(REPLACE ";" " " libs "${libs}")
  set(${out_requires} "${requires}" PARENT_SCOPE)
  set(${out_libs} "${libs}" PARENT_SCOPE)
endfunction()

function(_lumo_write_pkgconfig target component)
  string(REGEX REPLACE "^lumo_" "" name ${target})
  _lumo_interface(${target} deps)
  # Users of a static library link what it links privately, so that goes into Requires
  # and Libs; a shared library's private dependencies only matter for --static.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    _lumo_pkgconfig_names("${deps_PUBLIC};${deps_LINK_ONLY}" requires libs)
    set(requires_private "")
    set(libs_private "")
  else()
    _lumo_pkgconfig_names("${deps_PUBLIC}" requires libs)
    get_target_property(all ${target} LINK_LIBRARIES)
    set(private ${all})
    list(REMOVE_ITEM private ${deps_PUBLIC})
    _lumo_pkgconfig_names("${private}" requires_private libs_private)
  endif()
  set(LUMO_PC_NAME lumo-${name})
  set(LUMO_PC_DESCRIPTION "lumo ${name} library for RIMO 2.0 laser range sensors")
  # The toolkit's headers refuse code that is not position independent when the toolkit was
  # built so (as Debian's is), and its own pkg-config files do not say it.
  set(LUMO_PC_CFLAGS "")
  if(requires MATCHES "(^| )Qt[56]")
    set(LUMO_PC_CFLAGS " -fPIC")
  endif()
  set(LUMO_PC_REQUIRES "${requires}")
  set(LUMO_PC_REQUIRES_PRIVATE "${requires_private}")
  string(STRIP "-L\${libdir} -l$<TARGET_FILE_BASE_NAME:${target}> ${libs}" LUMO_PC_LIBS)
  set(LUMO_PC_LIBS_PRIVATE "${libs_private}")
  _lumo_install_pkgconfig(lumo-${name} ${component})
endfunction()

# Writes <name>.pc from the LUMO_PC_* variables of the caller.
function(_lumo_install_pkgconfig name component)
  set(LUMO_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
  set(LUMO_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  set(RIMO_INSTALL_PREFIX ${RIMO_INSTALL_PREFIX_MARK})  # filled in when installing
  configure_file(${PROJECT_SOURCE_DIR}/cmake/lumo.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc.in @ONLY)
  # The library's file name is known once the build is generated.
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc
    INPUT ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc.in)
  rimo_install_configured(FILE ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT ${component})
endfunction()

# The lumo libraries target links directly, privately too: a program links a static
# library's private dependencies, and CMake looks up a shared one's to find it at run time.
function(_lumo_direct_links target out_lumo out_external)
  _lumo_interface(${target} deps)  # for what it only passes on (INTERFACE)
  get_target_property(direct ${target} LINK_LIBRARIES)
  set(lumo "")
  set(external "")
  foreach(item IN LISTS deps_PUBLIC deps_LINK_ONLY direct)
    if(NOT item OR item MATCHES "-NOTFOUND$")
      continue()
    elseif(item MATCHES "^lumo_(.+)$")
      list(APPEND lumo ${CMAKE_MATCH_1})
    else()
      list(APPEND external ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES lumo)
  list(REMOVE_DUPLICATES external)
  set(${out_lumo} "${lumo}" PARENT_SCOPE)
  set(${out_external} "${external}" PARENT_SCOPE)
endfunction()

# The package component of each library, in LUMO_COMPONENT_<name>: qt_development for one
# that needs the toolkit, itself or through a lumo library it links, development for the
# others. Sets LUMO_NEEDS_<name> (its closure of lumo libraries, in dependency order, itself
# last) and LUMO_EXTERNAL_<name> in the caller. Libraries are defined after what they link,
# so one pass in their order sees every library's needs before its users'.
macro(_lumo_classify libraries)
  foreach(_lumo_target IN LISTS ${libraries})
    string(REGEX REPLACE "^lumo_" "" _lumo_name ${_lumo_target})
    _lumo_direct_links(${_lumo_target} _lumo_direct LUMO_EXTERNAL_${_lumo_name})
    set(LUMO_NEEDS_${_lumo_name} "")
    set(LUMO_COMPONENT_${_lumo_name} development)
    foreach(_lumo_item IN LISTS LUMO_EXTERNAL_${_lumo_name})
      if(_lumo_item MATCHES "^Qt[56]?::")
        set(LUMO_COMPONENT_${_lumo_name} qt_development)
      endif()
    endforeach()
    foreach(_lumo_dependency IN LISTS _lumo_direct)
      if(NOT DEFINED LUMO_NEEDS_${_lumo_dependency})
        message(FATAL_ERROR "lumo_${_lumo_name} links lumo_${_lumo_dependency}, which is "
          "defined after it: define the lumo libraries in the order they depend on each other")
      endif()
      list(APPEND LUMO_NEEDS_${_lumo_name} ${LUMO_NEEDS_${_lumo_dependency}})
      if(LUMO_COMPONENT_${_lumo_dependency} STREQUAL "qt_development")
        set(LUMO_COMPONENT_${_lumo_name} qt_development)
      endif()
    endforeach()
    list(APPEND LUMO_NEEDS_${_lumo_name} ${_lumo_name})
    list(REMOVE_DUPLICATES LUMO_NEEDS_${_lumo_name})
  endforeach()
endmacro()

# lumo-<name>.cmake, which lumoConfig.cmake includes after those of the lumo libraries it
# needs: the packages the library itself links, then its imported target.
function(_lumo_write_component name externals component)
  set(text "# lumo::${name}: what it links outside lumo, then the target itself.\n")
  foreach(item IN LISTS externals)
    _lumo_external(${item} pkgconfig libs find)
    string(APPEND text "find_dependency(${find})\n")
  endforeach()
  string(APPEND text "include(\"\${CMAKE_CURRENT_LIST_DIR}/lumo-${name}Targets.cmake\")\n")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/lumo-${name}.cmake)
  file(WRITE ${file}.new "${text}")
  configure_file(${file}.new ${file} COPYONLY)  # rewritten only when it changes
  install(FILES ${file} DESTINATION ${LUMO_CMAKE_DIR} COMPONENT ${component})
endfunction()

# Installs one library: its archive, its public headers, its CMake component and its
# pkg-config file, all in its package component.
function(_lumo_install_library target name component)
  get_target_property(folder ${target} SOURCE_DIR)
  install(TARGETS ${target} EXPORT lumo-${name}Targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
      NAMELINK_COMPONENT ${component})
  install(DIRECTORY ${folder}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT ${component} FILES_MATCHING PATTERN "*.h")
  install(EXPORT lumo-${name}Targets NAMESPACE lumo:: DESTINATION ${LUMO_CMAKE_DIR}
    COMPONENT ${component})
  # The packages' archives are stripped of their debug information; the archive as built,
  # with it, goes into the debug package beside them (never into a plain install).
  if(NOT LUMO_SHARED)
    install(FILES $<TARGET_FILE:${target}>
      DESTINATION lib/debug/usr/${CMAKE_INSTALL_LIBDIR}
      COMPONENT ${component}_debug EXCLUDE_FROM_ALL)
  endif()
  _lumo_write_component(${name} "${LUMO_EXTERNAL_${name}}" ${component})
  _lumo_write_pkgconfig(${target} ${component})
endfunction()

# Call once, after every lumo library has been defined. The libraries that need no toolkit
# go into the install component development, those on Qt into qt_development (the Debian
# packages liblumo-dev and liblumo-qt5-dev or liblumo-qt6-dev), with lumo.pc, which
# requires them all; the package's own files (lumoConfig.cmake) into development.
function(lumo_install_package)
  get_property(libraries GLOBAL PROPERTY LUMO_LIBRARIES)
  _lumo_classify(libraries)
  set(LUMO_COMPONENTS "")
  set(LUMO_COMPONENT_NEEDS "")
  set(all_component development)
  foreach(target IN LISTS libraries)
    string(REGEX REPLACE "^lumo_" "" name ${target})
    list(APPEND LUMO_COMPONENTS ${name})
    string(REPLACE ";" " " needs "${LUMO_NEEDS_${name}}")
    string(APPEND LUMO_COMPONENT_NEEDS "set(_lumo_needs_${name} ${needs})\n")
    _lumo_install_library(${target} ${name} ${LUMO_COMPONENT_${name}})
    if(LUMO_COMPONENT_${name} STREQUAL "qt_development")
      set(all_component qt_development)
    endif()
  endforeach()
  string(REPLACE ";" " " LUMO_COMPONENTS_TEXT "${LUMO_COMPONENTS}")
  set_property(GLOBAL PROPERTY LUMO_QT_COMPONENTS "")
  foreach(name IN LISTS LUMO_COMPONENTS)
    if(LUMO_COMPONENT_${name} STREQUAL "qt_development")
      set_property(GLOBAL APPEND PROPERTY LUMO_QT_COMPONENTS ${name})
    endif()
  endforeach()

  set(LUMO_PC_NAME lumo)
  set(LUMO_PC_DESCRIPTION "lumo, the library for RIMO 2.0 laser range sensors: every part")
  list(TRANSFORM LUMO_COMPONENTS PREPEND "lumo-" OUTPUT_VARIABLE all)
  string(REPLACE ";" " " LUMO_PC_REQUIRES "${all}")
  set(LUMO_PC_REQUIRES_PRIVATE "")
  set(LUMO_PC_CFLAGS "")  # each library's own come with it
  set(LUMO_PC_LIBS "")
  set(LUMO_PC_LIBS_PRIVATE "")
  _lumo_install_pkgconfig(lumo ${all_component})

  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/lumoConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/lumoConfig.cmake INSTALL_DESTINATION ${LUMO_CMAKE_DIR})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/lumoConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lumoConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/lumoConfigVersion.cmake
    DESTINATION ${LUMO_CMAKE_DIR} COMPONENT development)
endfunction()
