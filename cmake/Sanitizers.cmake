# Applies RIMO_SANITIZE to every target. Errors halt the run: nothing is recovered from.
if(RIMO_SANITIZE)
  set(_rimo_san_flags -fsanitize=${RIMO_SANITIZE} -fno-omit-frame-pointer -g)
  if(NOT RIMO_SANITIZE STREQUAL "thread")
    list(APPEND _rimo_san_flags -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_rimo_san_flags})
  add_link_options(-fsanitize=${RIMO_SANITIZE})
endif()
