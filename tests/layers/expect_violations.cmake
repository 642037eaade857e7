# Runs the layer check on the fixture tree, which holds exactly two wrong includes (an upward
# include and a C library of another layer) beside allowed ones and a test that may include
# anything, and expects the check to fail naming those two and nothing else.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${FIXTURE}/src -DTABLE=${FIXTURE}/layers.txt -P ${CHECKER}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(expected
  "low/reaches_curl.cpp: includes <curl/curl.h>: only the layers that own it may use that C library"
  "low/upward.h: includes \"high/high.h\": low may not use high"
  "2 include(s) against the layers")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong includes:\n${output}")
endif()
foreach(line ${expected})
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the check's report: ${line}\n${output}")
  endif()
endforeach()
if(output MATCHES "low_test\\.cpp|high/high\\.h:")
  message(FATAL_ERROR "the check reported an allowed include:\n${output}")
endif()
