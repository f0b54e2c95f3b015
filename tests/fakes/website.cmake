# The maker's web site on loopback (update check, downloads pages, release notes,
# signed installers, ratings): a library for tests and a standalone program for
# development runs of the app.
add_library(cvx_fakewebsite STATIC ${CMAKE_CURRENT_LIST_DIR}/fakewebsite.h ${CMAKE_CURRENT_LIST_DIR}/fakewebsite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fakewebsiteratings.cpp)
target_link_libraries(cvx_fakewebsite PUBLIC cvx_fakehttp PRIVATE PkgConfig::SODIUM)

qt_add_executable(fake-website ${CMAKE_CURRENT_LIST_DIR}/fakewebsitemain.cpp)
target_link_libraries(fake-website PRIVATE cvx_fakewebsite)
set_target_properties(fake-website PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
