# A header added after the first build must reach moc, but the autogen step only re-runs for
# files it has seen. When a target's globbed file list changes, drop its stamp so it rescans.
function(tw_rescan_autogen target files)
    list(JOIN files "\n" _list)
    set(_listFile ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt)
    set(_old "")
    if(EXISTS ${_listFile})
        file(READ ${_listFile} _old)
    endif()
    if(NOT _old STREQUAL _list)
        file(WRITE ${_listFile} "${_list}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

# Inside a unity unit GCC takes every included source for a header and warns about types of
# its anonymous namespace used in its classes: a warning about headers only, off there.
set(TW_UNITY_FLAGS "")
if(CMAKE_UNITY_BUILD)
    set(TW_UNITY_FLAGS -Wno-subobject-linkage)
endif()

# One static library per area: every .cpp/.h directly in the area's folder.
# tw_area(<target> [WIDGETS] DEPS <targets...>)
# WIDGETS links Qt Widgets and is refused outside the areas that may show windows (*/ui,
# wizard/, scheduler/agent/): the console program, the automation library and the scheduler
# service must run without a display. An area without sources yet is an interface library.
function(tw_area target)
    cmake_parse_arguments(A "WIDGETS" "" "DEPS" ${ARGN})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(A_WIDGETS)
        if(NOT _rel MATCHES "(^|/)ui$" AND NOT _rel MATCHES "^wizard(/|$)"
           AND NOT _rel MATCHES "^scheduler/agent(/|$)")
            message(FATAL_ERROR "${target} (${_rel}): WIDGETS is allowed only in */ui, "
                                "wizard/ and scheduler/agent/")
        endif()
        find_package(Qt6 REQUIRED COMPONENTS Widgets)
        list(APPEND A_DEPS Qt6::Widgets)
    endif()
    file(GLOB _src CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT _src)
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE Qt6::Core ${A_DEPS})
        return()
    endif()
    add_library(${target} STATIC ${_src})
    tw_rescan_autogen(${target} "${_src}")
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC Qt6::Core ${A_DEPS})
    target_compile_options(${target} PRIVATE -Wall -Wextra ${TW_UNITY_FLAGS})
endfunction()

# One test program per area: every .cpp/.h directly in the test folder.
# tw_test(<name> DEPS <targets...>)
function(tw_test name)
    cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_executable(${name} ${_src})
    tw_rescan_autogen(${name} "${_src}")
    target_link_libraries(${name} PRIVATE test_support ${T_DEPS} GTest::gtest)
    target_compile_options(${name} PRIVATE -Wall -Wextra ${TW_UNITY_FLAGS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARNWICK_SOURCE_DIR=${PROJECT_SOURCE_DIR};TARNWICK_BINARY_DIR=${PROJECT_BINARY_DIR}"
        TIMEOUT 1200)
endfunction()
