# Warnings and sanitizers for every target of ours; third-party code is untouched.
function(korvex_target target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    if(KORVEX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(KORVEX_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    set_property(GLOBAL APPEND PROPERTY KORVEX_TARGETS ${target})
endfunction()

function(korvex_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    korvex_target(${name})
endfunction()

function(korvex_gtest name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    korvex_target(${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                         PROPERTIES ENVIRONMENT "KORVEX_TEST_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# Only the window and its main may link Qt; everything else must run without a display.
function(korvex_check_no_qt_outside_ui)
    get_property(targets GLOBAL PROPERTY KORVEX_TARGETS)
    foreach(t IN LISTS targets)
        if(t MATCHES "^korvex_ui" OR t MATCHES "^korvex-gui" OR t MATCHES "^test_ui")
            continue()
        endif()
        get_target_property(libs ${t} LINK_LIBRARIES)
        if(libs AND "${libs}" MATCHES "Qt6::")
            message(FATAL_ERROR "Target ${t} links Qt but is outside the window layer")
        endif()
    endforeach()
endfunction()
