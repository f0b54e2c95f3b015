# The update client: the update check, the installer download into a private folder
# and its signature check, the install, the release notes of the installed version.
list(APPEND CVX_WEB_SOURCES
    appupdateinfo.h appupdateinfo.cpp
    appupdateservice.h appupdateservice.cpp appupdatedownload.cpp
    installerverifier.h installerverifier.cpp
    processlauncher.h processlauncher.cpp
    updatefolder.h updatefolder.cpp)
# The target is made after this file is read, so its extra links are deferred to the
# end of the folder. nlohmann::json tells 29 from 29.0 in the update answer.
cmake_language(DEFER CALL target_link_libraries cvx_web PRIVATE nlohmann_json::nlohmann_json)
