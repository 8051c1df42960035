# kestrel_add_subdirectories(a b c): adds the named folders of the current source folder in
# that order. A folder with a CMakeLists.txt that is not named stops the configuration, so
# nothing is left out of the build without a word.
function(kestrel_add_subdirectories)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(child ${children})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt AND NOT child IN_LIST ARGN)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${child} has a CMakeLists.txt but is not added: "
                                "name it in kestrel_add_subdirectories() of ${CMAKE_CURRENT_LIST_FILE}")
        endif()
    endforeach()
    foreach(sub ${ARGN})
        add_subdirectory(${sub})
    endforeach()
endfunction()
