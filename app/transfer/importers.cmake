# Importing a file after its preview, and the vault's accounts for an export.
target_sources(cvx_transfer PRIVATE
    transferimport.h transferimport.cpp
    importpreview.h importpreview.cpp
    vaultexport.h vaultexport.cpp)
