# Compiles FIXTURE (syntax only) once per case: case 0 must compile, cases 1 to 7 must be refused
# with the text that names the table's rule.
set(refusals
  "1|could not convert"
  "2|a plugin command needs its handler"
  "3|a plugin command is listed twice"
  "4|a command is listed twice"
  "5|argument_not_declared_for_this_command"
  "6|argument_not_declared_for_this_command"
  "7|record_argument_needs_its_record")

function(compile_case number result_var output_var)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${SOURCE_ROOT} -DTABLE_CASE=${number} ${FIXTURE}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

compile_case(0 result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the sound table does not compile:\n${output}")
endif()
foreach(refusal ${refusals})
  string(REPLACE "|" ";" parts "${refusal}")
  list(GET parts 0 number)
  list(GET parts 1 reason)
  compile_case(${number} result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "case ${number} compiled; expected it refused with: ${reason}")
  endif()
  string(FIND "${output}" "${reason}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "case ${number} was refused for another reason than \"${reason}\":\n${output}")
  endif()
endforeach()
