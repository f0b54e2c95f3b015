# The maker's web site on loopback (update check, downloads pages, release notes,
# signed installers, ratings), for the update and ratings clients' tests.
add_library(cvx_fakewebsite STATIC ${CMAKE_CURRENT_LIST_DIR}/fakewebsite.h ${CMAKE_CURRENT_LIST_DIR}/fakewebsite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fakewebsiteratings.cpp)
target_link_libraries(cvx_fakewebsite PUBLIC cvx_fakehttp PRIVATE PkgConfig::SODIUM)

# The tests are declared after this file is read: link them once the folder is done.
function(cvx_link_fakewebsite)
    if(TARGET tst_update)
        target_link_libraries(tst_update PRIVATE cvx_fakewebsite)
    endif()
    foreach(test tst_ratings tst_settingsrating)
        if(TARGET ${test})
            target_link_libraries(${test} PRIVATE cvx_fakewebsite)
        endif()
    endforeach()
endfunction()
cmake_language(DEFER CALL cvx_link_fakewebsite)
