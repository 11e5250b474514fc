# rimo_library_layout(target): the target's public headers are the ones under include/ in
# its folder, and only they reach the targets that link it. Everything else in the folder
# (private headers, a platform layer) is seen by the target's own sources alone, through
# their folder. White-box tests and benchmarks link <target>_private to look inside.
#
# The same split decides what is installed: the library, and its include/ folder, whose
# headers all lie under lumo/ (included as <lumo/sensor/dax_ctrl.h>, in the tree and
# installed alike, so that no folder of ours clashes with another library's). The
# library is the component <name> of the CMake package, lumo_sensor the target
# lumo::sensor (cmake/LumoPackage.cmake).
function(rimo_library_layout target)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # The public headers are C++17; a project that includes them compiles as C++17 at least.
  target_compile_features(${target} PUBLIC cxx_std_17)
  add_library(${target}_private INTERFACE)
  target_include_directories(${target}_private INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target}_private INTERFACE ${target})

  # Installed static libraries carry machine code besides the compiler's link-time
  # bytecode, so that projects built without link-time optimisation, or by another compiler
  # or compiler version, link them too.
  if(CMAKE_INTERPROCEDURAL_OPTIMIZATION AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -ffat-lto-objects)
    # In a fat object the assembler writes the line table's compilation folder as it finds
    # it, not as -ffile-prefix-map maps it (GCC 12): where a build maps its paths (the
    # package build), the compiler writes the line table itself.
    if(CMAKE_CXX_FLAGS MATCHES "-f(file|debug)-prefix-map=")
      target_compile_options(${target} PRIVATE -gno-as-loc-support)
    endif()
  endif()

  string(REGEX REPLACE "^lumo_" "" name ${target})
  add_library(lumo::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name}
    VERSION ${PROJECT_VERSION} SOVERSION ${LUMO_SOVERSION})
  if(LUMO_SHARED)
    # Installed anywhere, each library finds the lumo libraries it links beside it.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
  # Installed by lumo_install_package, once every library's links are known: they decide
  # which package a library goes into.
  set_property(GLOBAL APPEND PROPERTY LUMO_LIBRARIES ${target})
endfunction()
