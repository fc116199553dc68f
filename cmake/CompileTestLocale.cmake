# Compiles the German locale that the locale tests switch to into LOCALE_DIR, unless it is
# there already: run once per test run as a CTest fixture, so that no test process has to
# compile it for itself. A failure fails nothing: the tests then compile the locale
# themselves, or run without a German C library locale.
if(EXISTS "${LOCALE_DIR}/de_DE.UTF-8/LC_CTYPE")
    return()
endif()
file(MAKE_DIRECTORY "${LOCALE_DIR}")
execute_process(
    COMMAND localedef -i de_DE -f UTF-8 "${LOCALE_DIR}/de_DE.UTF-8"
    RESULT_VARIABLE result
    OUTPUT_QUIET ERROR_QUIET)
if(NOT EXISTS "${LOCALE_DIR}/de_DE.UTF-8/LC_CTYPE")
    message(STATUS "no German locale compiled (localedef: ${result}); tests will try themselves")
endif()
