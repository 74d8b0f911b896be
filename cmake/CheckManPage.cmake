# Renders a manual page with every groff warning enabled and fails on any
# message: cmake -DGROFF=<groff> -DPAGE=<page> -P CheckManPage.cmake
if(NOT GROFF OR NOT EXISTS "${GROFF}")
  message(FATAL_ERROR "groff was not found; install the groff package")
endif()
execute_process(COMMAND ${GROFF} -man -ww -Tutf8 -z ${PAGE}
                RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "groff reports on ${PAGE} (status ${status}):\n${messages}")
endif()
