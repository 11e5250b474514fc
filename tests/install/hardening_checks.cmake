# rimo_check_hardened(program out_faults): what readelf shows of the hardening flags in one
# program, as one table of properties: a position-independent executable, relocations made
# read-only (RELRO) and bound at start (BIND_NOW), the stack protector, and fortified libc
# calls (at least one __*_chk function; a program with none would show no fortification at
# all). Appends a line per missing property to out_faults.
#   property % readelf option % what its output must hold (a regex)
set(rimo_hardening_properties
  "position-independent executable%--file-header%Type: +DYN"
  "read-only relocations (relro)%--program-headers%GNU_RELRO"
  "relocations bound at start (bindnow)%--dynamic%\\((FLAGS|FLAGS_1)\\)[^\n]*(BIND_NOW|NOW)"
  "stack protector%--dyn-syms%__stack_chk_fail"
  "fortified libc functions%--dyn-syms%__[a-z0-9_]+_chk(@|\n| )"
)

function(rimo_check_hardened program out_faults)
  set(faults ${${out_faults}})
  foreach(row IN LISTS rimo_hardening_properties)
    string(REPLACE "%" ";" fields "${row}")
    list(GET fields 0 property)
    list(GET fields 1 option)
    list(GET fields 2 pattern)
    execute_process(COMMAND readelf --wide ${option} ${program} RESULT_VARIABLE status
      OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      list(APPEND faults "${program}: readelf ${option} failed: ${errors}")
    elseif(NOT output MATCHES "${pattern}")
      list(APPEND faults "${program}: no ${property}")
    endif()
  endforeach()
  set(${out_faults} ${faults} PARENT_SCOPE)
endfunction()
