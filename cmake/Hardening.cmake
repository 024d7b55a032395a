# Hardening of the built programs, as Debian builds its packages: buffer
# checks of the C library, stack protection, position-independent
# executables, and relocations made read-only before the program runs.
# Only where the compiler optimises (the C library's checks need it) and
# not beside the sanitizers, which do their own checking.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT MIRLONDA_SANITIZE)
  set(_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${_optimised}:-U_FORTIFY_SOURCE>" "$<${_optimised}:-D_FORTIFY_SOURCE=2>"
                      "$<${_optimised}:-fstack-protector-strong>" "$<${_optimised}:-fstack-clash-protection>")
  add_link_options("$<${_optimised}:LINKER:-z,relro,-z,now>")
endif()
