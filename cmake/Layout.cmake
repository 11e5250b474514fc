# rimo_library_layout(target): the target's public headers are the ones under include/ in
# its folder, and only they reach the targets that link it. Everything else in the folder
# (private headers, a platform layer) is seen by the target's own sources alone, through
# their folder. White-box tests and benchmarks link <target>_private to look inside.
function(rimo_library_layout target)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include/lumo>)
  add_library(${target}_private INTERFACE)
  target_include_directories(${target}_private INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target}_private INTERFACE ${target})
endfunction()
