# The installed library as other projects find it: a CMake package (find_package(lumo),
# imported targets lumo::system ... lumo::view) and one pkg-config file per library plus
# lumo.pc for all of them. What each library needs is read from its link dependencies, so
# it is stated once, in target_link_libraries.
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

function(_lumo_write_pkgconfig target)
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
  _lumo_install_pkgconfig(lumo-${name})
endfunction()

# Writes <name>.pc from the LUMO_PC_* variables of the caller.
function(_lumo_install_pkgconfig name)
  set(LUMO_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
  set(LUMO_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  set(RIMO_INSTALL_PREFIX ${RIMO_INSTALL_PREFIX_MARK})  # filled in when installing
  configure_file(${PROJECT_SOURCE_DIR}/cmake/lumo.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc.in @ONLY)
  # The library's file name is known once the build is generated.
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc
    INPUT ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc.in)
  rimo_install_configured(FILE ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()

# The find_dependency calls of the package: per library, what it and the lumo libraries it
# links need, run only when that library is asked for (all of them when none is named).
# Private dependencies count too: a program links a static library's, and CMake looks up a
# shared library's to find it at run time.
function(_lumo_find_dependencies libraries out)
  set(text "")
  foreach(target IN LISTS libraries)
    string(REGEX REPLACE "^lumo_" "" name ${target})
    set(pending ${target})
    set(seen "")
    set(finds "")
    while(pending)
      list(POP_FRONT pending current)
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${current})
      _lumo_interface(${current} deps)  # for what it only passes on (INTERFACE)
      get_target_property(direct ${current} LINK_LIBRARIES)
      foreach(item IN LISTS deps_PUBLIC direct)
        if(NOT item)
          continue()
        elseif(item MATCHES "^lumo_")
          list(APPEND pending ${item})
        else()
          _lumo_external(${item} pkgconfig libs find)
          list(APPEND finds "${find}")
        endif()
      endforeach()
    endwhile()
    list(REMOVE_DUPLICATES finds)
    string(APPEND text "if(\"${name}\" IN_LIST _lumo_wanted)\n")
    foreach(find IN LISTS finds)
      string(APPEND text "  find_dependency(${find})\n")
    endforeach()
    string(APPEND text "endif()\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Call once, after every lumo library has been defined.
function(lumo_install_package)
  get_property(libraries GLOBAL PROPERTY LUMO_LIBRARIES)
  set(LUMO_COMPONENTS "")
  foreach(target IN LISTS libraries)
    string(REGEX REPLACE "^lumo_" "" name ${target})
    list(APPEND LUMO_COMPONENTS ${name})
    _lumo_write_pkgconfig(${target})
  endforeach()

  set(LUMO_PC_NAME lumo)
  set(LUMO_PC_DESCRIPTION "lumo, the library for RIMO 2.0 laser range sensors: every part")
  list(TRANSFORM LUMO_COMPONENTS PREPEND "lumo-" OUTPUT_VARIABLE all)
  string(REPLACE ";" " " LUMO_PC_REQUIRES "${all}")
  set(LUMO_PC_REQUIRES_PRIVATE "")
  set(LUMO_PC_CFLAGS "")  # each library's own come with it
  set(LUMO_PC_LIBS "")
  set(LUMO_PC_LIBS_PRIVATE "")
  _lumo_install_pkgconfig(lumo)

  _lumo_find_dependencies("${libraries}" LUMO_FIND_DEPENDENCIES)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/lumoConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/lumoConfig.cmake INSTALL_DESTINATION ${LUMO_CMAKE_DIR})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/lumoConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lumoConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/lumoConfigVersion.cmake
    DESTINATION ${LUMO_CMAKE_DIR} COMPONENT development)
  install(EXPORT lumoTargets NAMESPACE lumo:: DESTINATION ${LUMO_CMAKE_DIR}
    COMPONENT development)
endfunction()
