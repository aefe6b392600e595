# One static library per area: every .cpp/.h directly in the area's folder.
# tw_area(<target> DEPS <targets...>)
function(tw_area target)
    cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} STATIC ${_src})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC Qt6::Core ${A_DEPS})
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# One test program per area: every .cpp directly in the test folder.
# tw_test(<name> DEPS <targets...>)
function(tw_test name)
    cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_executable(${name} ${_src})
    target_link_libraries(${name} PRIVATE test_support ${T_DEPS} GTest::gtest)
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARNWICK_SOURCE_DIR=${PROJECT_SOURCE_DIR};TARNWICK_BINARY_DIR=${PROJECT_BINARY_DIR}"
        TIMEOUT 1200)
endfunction()
