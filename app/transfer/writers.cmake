# Opening and sealing the encrypted export files of other apps (AES-GCM with scrypt
# or PBKDF2 keys through libcrypto, Argon2id and XChaCha20 through libsodium), and
# writing exports.
find_package(OpenSSL REQUIRED)
target_sources(cvx_transfer PRIVATE
    transfercrypt.h transfercrypt.cpp jsoncrypt.h
    cryptoparts.h cryptoparts.cpp
    aegiscrypt.h aegiscrypt.cpp
    twofascrypt.h twofascrypt.cpp
    entecrypt.h entecrypt.cpp
    transferexport.h transferexport.cpp
    exportfile.h exportfile.cpp)
target_link_libraries(cvx_transfer PRIVATE OpenSSL::Crypto nlohmann_json::nlohmann_json)
# Automatic backups of the vault into a folder the user chose.
target_sources(cvx_transfer PRIVATE
    backupfolder.h backupfolder.cpp
    backupservice.h backupservice.cpp)
