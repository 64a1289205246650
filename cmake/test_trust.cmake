# Every build but a release one trusts a key pair and a certificate authority of its own, made here
# once and kept in the build folder, so that the tests and the demo can sign a release channel and
# serve it over HTTPS. A release build trusts only what its distributor sets.

option(CORVEL_TEST_TRUST "Make and trust a test publisher key and a test authority" ON)

if(CORVEL_TEST_TRUST)
  set(CORVEL_TEST_TRUST_DIR ${CMAKE_BINARY_DIR}/test-trust)
  file(MAKE_DIRECTORY ${CORVEL_TEST_TRUST_DIR})

  if(NOT EXISTS ${CORVEL_TEST_TRUST_DIR}/publisher.pub)
    find_program(MINISIGN minisign REQUIRED)
    execute_process(
      COMMAND ${MINISIGN} -G -W -p publisher.pub -s publisher.key
      WORKING_DIRECTORY ${CORVEL_TEST_TRUST_DIR} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(NOT EXISTS ${CORVEL_TEST_TRUST_DIR}/ca.crt)
    find_program(OPENSSL openssl REQUIRED)
    execute_process(
      COMMAND ${OPENSSL} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
              -days 3650 -subj "/CN=Corvel test authority" -keyout ca.key -out ca.crt
              -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
      WORKING_DIRECTORY ${CORVEL_TEST_TRUST_DIR} OUTPUT_QUIET ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()

  # What the distributor sets wins; the test values only fill what is left empty.
  if(CORVEL_PUBLISHER_PUBLIC_KEY STREQUAL "")
    file(STRINGS ${CORVEL_TEST_TRUST_DIR}/publisher.pub lines)
    list(GET lines 1 CORVEL_PUBLISHER_PUBLIC_KEY)
  endif()
  if(CORVEL_EXTRA_ROOTS STREQUAL "")
    set(CORVEL_EXTRA_ROOTS ${CORVEL_TEST_TRUST_DIR}/ca.crt)
  endif()
endif()
