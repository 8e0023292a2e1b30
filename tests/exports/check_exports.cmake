# Lists the defined dynamic symbols of LIBRARY with NM and fails unless they are exactly
# fltInfo, fltLoad and fltSave.
if(NOT NM OR NOT LIBRARY)
  message(FATAL_ERROR "usage: cmake -DNM=<nm> -DLIBRARY=<library> -P check_exports.cmake")
endif()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

# Each line is "value type name"; the name may carry a version ("name@@VERSION").
string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ @]+)")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT exported)

set(expected fltInfo fltLoad fltSave)
if(NOT exported STREQUAL expected)
  string(REPLACE ";" " " got "${exported}")
  message(FATAL_ERROR "the filter exports [${got}], expected exactly [fltInfo fltLoad fltSave]")
endif()
message(STATUS "the filter exports exactly: fltInfo fltLoad fltSave")
