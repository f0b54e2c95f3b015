# Devices, notifications, backup codes, and the profile client.
list(APPEND CVX_SYNC_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/syncdevices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profileservice.h ${CMAKE_CURRENT_LIST_DIR}/profileservice.cpp)
