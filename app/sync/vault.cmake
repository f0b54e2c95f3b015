# Vault synchronisation: download, merge, upload, deletions, migration.
list(APPEND CVX_SYNC_SOURCES ${CMAKE_CURRENT_LIST_DIR}/syncvault.cpp)
