# The fake account service: a library for tests and a standalone program for
# development runs against the app or the CLI.
add_library(cvx_fakeaccount STATIC
    ${CMAKE_CURRENT_LIST_DIR}/fakeaccountservice.h ${CMAKE_CURRENT_LIST_DIR}/fakeaccountservice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fakeaccountvault.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fakeaccountextras.cpp)
target_link_libraries(cvx_fakeaccount PUBLIC cvx_fakehttp cvx_core nlohmann_json::nlohmann_json)

qt_add_executable(fake-account-service ${CMAKE_CURRENT_LIST_DIR}/fakeaccountservicemain.cpp)
target_link_libraries(fake-account-service PRIVATE cvx_fakeaccount)
set_target_properties(fake-account-service PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
