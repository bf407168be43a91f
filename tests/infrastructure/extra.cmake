# Each test folder may add its own rules in <folder>/extra.cmake.
file(GLOB _infrastructure_extras ${CMAKE_CURRENT_SOURCE_DIR}/infrastructure/*/extra.cmake)
foreach(_extra ${_infrastructure_extras})
  include(${_extra})
endforeach()
