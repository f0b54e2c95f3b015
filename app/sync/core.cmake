# Connection, request policy, sign-in, sync key and session state.
list(APPEND CVX_SYNC_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/accounthttpclient.h ${CMAKE_CURRENT_LIST_DIR}/accounthttpclient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/accountrecords.h
    ${CMAKE_CURRENT_LIST_DIR}/synclog.h ${CMAKE_CURRENT_LIST_DIR}/synclog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/syncservice.h
    ${CMAKE_CURRENT_LIST_DIR}/syncconnection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/syncauth.cpp
    ${CMAKE_CURRENT_LIST_DIR}/synckeys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sessionkeeper.h ${CMAKE_CURRENT_LIST_DIR}/sessionkeeper.cpp)
