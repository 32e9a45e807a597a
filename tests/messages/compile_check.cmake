# Compiles SOURCE once per refused case (WRONG_CALL 1 to CASES) and fails
# unless the compiler refuses each one for its arguments. The file as it
# stands compiles (it is part of test_messages), so a refusal here comes
# from the case alone.
# cmake -DCOMPILER=... -DSOURCE=... -DINCLUDES="a;b" -DCASES=n -P compile_check.cmake
set(flags -std=c++20 -fsyntax-only)
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
foreach(n RANGE 1 ${CASES})
  execute_process(COMMAND ${COMPILER} ${flags} -DWRONG_CALL=${n} ${SOURCE}
                  RESULT_VARIABLE result ERROR_VARIABLE diagnostics OUTPUT_QUIET)
  if(result EQUAL 0)
    message(FATAL_ERROR "case ${n}: a call with wrong message arguments compiled")
  endif()
  if(NOT diagnostics MATCHES "msg_detail::Checked|not usable in a constant expression")
    message(FATAL_ERROR "case ${n} failed for another reason:\n${diagnostics}")
  endif()
endforeach()
message(STATUS "${CASES} calls with wrong arguments refused")
