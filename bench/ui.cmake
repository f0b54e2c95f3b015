# The reference window for bench/measure-ui.sh: built in the normal build, so the
# script compares the app against a bare Qt Quick window of the same toolkit.
if(CORVANTIX_BUILD_UI AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    qt_add_executable(bench_barewindow ${CMAKE_CURRENT_LIST_DIR}/barewindow.cpp)
    target_link_libraries(bench_barewindow PRIVATE Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick)
    set_target_properties(bench_barewindow PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()
