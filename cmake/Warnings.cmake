# Compiler warnings for every target of the project (the libraries, the
# application, the tools, the tests and the benchmarks). Included from the top
# CMakeLists.txt before any target is declared, so each target picks them up.
#
# MIRLONDA_WERROR turns every warning into an error. It defaults to ON when the
# environment says CI=true (.ci/run does), OFF otherwise.
if(DEFINED ENV{CI} AND "$ENV{CI}" STREQUAL "true")
  set(_mirlonda_werror_default ON)
else()
  set(_mirlonda_werror_default OFF)
endif()
option(MIRLONDA_WERROR "Treat compiler warnings as errors" ${_mirlonda_werror_default})

add_compile_options(-Wall -Wextra -Wpedantic)
if(MIRLONDA_WERROR)
  add_compile_options(-Werror)
endif()
