# Configures the consumer project with our sanitizer option and checks that its executable, which
# only links kel, is linked with the sanitizer run-times.
#   cmake -DKEL_SOURCE_DIR=<ours> -DWORK_DIR=<scratch> -DOPTION=<KEL_SANITIZE|KEL_TSAN> -DEXPECTED=<flag> -P CheckConsumerLink.cmake

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/consumer -B ${WORK_DIR} -G "Unix Makefiles"
            -DKEL_SOURCE_DIR=${KEL_SOURCE_DIR} -D${OPTION}=ON -DCMAKE_BUILD_TYPE=Debug
    RESULT_VARIABLE configured
    OUTPUT_QUIET)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "the consumer project did not configure")
endif()

file(READ ${WORK_DIR}/CMakeFiles/consumer.dir/link.txt link)
if(NOT link MATCHES "${EXPECTED}")
    message(FATAL_ERROR "the consumer is linked without ${EXPECTED}: ${link}")
endif()
file(READ ${WORK_DIR}/CMakeFiles/consumer.dir/flags.make flags)
if(flags MATCHES "fsanitize")
    message(FATAL_ERROR "the consumer's own sources were given our sanitizer flags: ${flags}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
