# Runs the check of library search paths (CHECK) on PROGRAM, which must refuse it when
# REFUSED is 1 and let it pass when 0; the program's own search path is shown.
execute_process(COMMAND readelf -d ${PROGRAM} OUTPUT_VARIABLE dynamic)
string(REGEX MATCH "\\((RPATH|RUNPATH)\\)[^\n]*" entry "${dynamic}")
if(NOT entry)
  message(FATAL_ERROR "${PROGRAM} carries no search path: the case proves nothing")
endif()
execute_process(COMMAND ${CHECK} clean ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
message(STATUS "${entry}: ${said}")
if(REFUSED AND status EQUAL 0)
  message(FATAL_ERROR "the check let ${PROGRAM} pass")
elseif(NOT REFUSED AND NOT status EQUAL 0)
  message(FATAL_ERROR "the check refused ${PROGRAM}")
endif()
