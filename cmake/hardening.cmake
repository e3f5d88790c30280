# The hardening a Debian package build applies (dpkg-buildflags with
# hardening=+all), for the released program and its command interpreter:
# checked buffer functions, stack protector and stack-clash probes, control
# flow protection, format-string checks, a position-independent executable
# and a dynamic section that is read-only once every symbol is bound at
# start-up. The sanitizer and test builds go without: they run unoptimised,
# where fortification does nothing, and the sanitizers guard more.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT KALVENTOR_SANITIZE)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
                      -fstack-protector-strong -fstack-clash-protection -fcf-protection
                      -Wformat -Werror=format-security)
  # Position-independent as an executable, not as a shared library: the
  # static libraries are only ever linked into the programs, so -fPIE (not
  # the -fPIC that POSITION_INDEPENDENT_CODE gives them) keeps their calls
  # direct and their thread-local variables without a lookup.
  add_compile_options(-fPIE)
  add_link_options(-pie -Wl,-z,relro -Wl,-z,now)
endif()
