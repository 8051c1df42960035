# kestrel_add_test(NAME test_x SOURCES a.cpp b.cpp LIBS kestrel_shared [LABELS db])
# Every test runs offscreen with its own temporary home made by the test itself.
function(kestrel_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    foreach(source ${T_SOURCES})
        get_filename_component(path ${source} ABSOLUTE)
        set_property(GLOBAL APPEND PROPERTY KESTREL_TEST_SOURCES ${path})
    endforeach()
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test kestrel_warnings ${T_LIBS})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KESTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        TIMEOUT 300)
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# Stops the configuration when a test_*.cpp under tests/ belongs to no test, so a renamed or
# forgotten suite fails the build instead of vanishing from the run.
function(kestrel_check_test_sources)
    get_property(registered GLOBAL PROPERTY KESTREL_TEST_SOURCES)
    file(GLOB_RECURSE suites CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
    foreach(suite ${suites})
        if(NOT suite IN_LIST registered)
            message(FATAL_ERROR "${suite} is not part of any test: add it with kestrel_add_test()")
        endif()
    endforeach()
endfunction()
