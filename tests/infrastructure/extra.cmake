# Each sub-folder may add what its tests need in its own extra.cmake.
file(GLOB _qvn_infrastructure_extras CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*/extra.cmake)
foreach(_qvn_extra ${_qvn_infrastructure_extras})
  include(${_qvn_extra})
endforeach()
