# Recognising export files by their content and reading their accounts.
target_sources(cvx_transfer PRIVATE
    transfertexts.h jsonfields.h
    transferentries.h transferentries.cpp
    transferreader.h transferreader.cpp
    csvtransfer.h csvtransfer.cpp
    linklisttransfer.h linklisttransfer.cpp
    migrationtransfer.h migrationtransfer.cpp
    aegistransfer.h aegistransfer.cpp
    twofastransfer.h twofastransfer.cpp
    bitwardentransfer.h bitwardentransfer.cpp)
