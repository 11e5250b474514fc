# rimo_vectorise(target): the target's loops are vectorised in every optimised build. The
# libraries on the decoder's hot path use it: their loops (the checksum of every line, the
# decoding of every value) are written to vectorise, but GCC's -O2, which RelWithDebInfo
# builds use, vectorises only loops whose trip count needs no remainder. These targets get
# the cost model of -O3 instead.
function(rimo_vectorise target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE
      $<$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>>:-ftree-vectorize -fvect-cost-model=dynamic>)
  endif()
endfunction()
