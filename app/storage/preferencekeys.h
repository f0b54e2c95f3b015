#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

// Every preference and protected value the program stores, declared once: its
// name (existing installations hold these names, so they never change), its type,
// its value when absent and whether SecureStorageService keeps it in the protected
// "cvx1:" form. Protected values are sensitive: their values are never logged.
//
// Stored form (one JSON file): {"theme_mode": "dark", "app_lock_intro_shown": true,
//                               "current_user": "cvx1:..."}
namespace PreferenceKeys {

enum class Storage { Plain, Protected };

// A text key whose absent value is "absent" (no default) uses `const char *` with
// nullptr; numbers are qint64, as the store keeps them.
template<typename T>
struct Key
{
    const char *name;
    T whenAbsent;
    Storage storage;

    [[nodiscard]] QString key() const { return QString::fromLatin1(name); }
    [[nodiscard]] constexpr bool isProtected() const { return storage == Storage::Protected; }
};

using TextKey = Key<const char *>;
using BoolKey = Key<bool>;
using IntKey = Key<qint64>;

// ---- plain preferences ----

// Gate screens. Absent: taken as accepted/completed unless this is a first run.
inline constexpr BoolKey legalConsentAccepted{"legal_consent_accepted_v1", false, Storage::Plain};
inline constexpr BoolKey onboardingCompleted{"onboarding_completed_v1", false, Storage::Plain};
// App lock.
inline constexpr BoolKey appLockIntroShown{"app_lock_intro_shown", false, Storage::Plain};
inline constexpr IntKey lastActiveTime{"last_active_time", 0, Storage::Plain};              // ms since 1970 UTC
inline constexpr BoolKey appPinEnabled{"app_pin_enabled", false, Storage::Plain};           // written only
// Minutes without input before the app locks; 0: never.
inline constexpr IntKey autoLockMinutes{"auto_lock_minutes", 0, Storage::Plain};
// Theme: "system", "light" or "dark"; an index into the accent colours.
inline constexpr TextKey themeMode{"theme_mode", "system", Storage::Plain};
inline constexpr IntKey accentColorIndex{"accent_color_index", 0, Storage::Plain};
// Seconds a copied code stays on the clipboard; 0 keeps it.
inline constexpr IntKey clipboardClearSeconds{"clipboard_clear_seconds", 30, Storage::Plain};
// Appearance: whether account badges fetch the service's icon from the web.
inline constexpr BoolKey loadServiceIcons{"load_service_icons", true, Storage::Plain};
// Appearance: one line per account on the home screen in place of cards.
inline constexpr BoolKey compactList{"compact_list", false, Storage::Plain};
// Home: when the offline backup reminder was last shown, ms since 1970 UTC.
inline constexpr IntKey offlineBackupReminderLastShown{"offline_backup_reminder_last_shown", 0, Storage::Plain};
// Sync. Absent: sync follows the sign-in state.
inline constexpr BoolKey syncToCloudEnabled{"sync_to_cloud_enabled", false, Storage::Plain};
inline constexpr TextKey deviceId{"device_id", nullptr, Storage::Plain};
// Automatic backups: the folder they go to, how many of them to keep, when the last
// one was written (ms since 1970 UTC) and why the last try failed (absent after a
// success).
inline constexpr TextKey backupFolder{"backup_folder", nullptr, Storage::Plain};
inline constexpr IntKey backupKeepCount{"backup_keep_count", 20, Storage::Plain};
inline constexpr IntKey backupLastWritten{"backup_last_written", 0, Storage::Plain};
inline constexpr TextKey backupLastError{"backup_last_error", nullptr, Storage::Plain};
// Vault encryption was offered on the home screen (whatever the answer).
inline constexpr BoolKey vaultEncryptionOffered{"vault_encryption_offered", false, Storage::Plain};

// ---- protected values ----

inline constexpr TextKey accessToken{"access_token", nullptr, Storage::Protected};
inline constexpr TextKey refreshToken{"refresh_token", nullptr, Storage::Protected};
// The signed-in user's name; removed at sign-out.
inline constexpr TextKey currentUser{"current_user", nullptr, Storage::Protected};
// The name of the last user's vault; survives sign-out.
inline constexpr TextKey localVaultUser{"local_vault_user", nullptr, Storage::Protected};
inline constexpr TextKey userEmail{"user_email", nullptr, Storage::Protected};
inline constexpr TextKey userId{"user_id", nullptr, Storage::Protected};
inline constexpr TextKey encryptionKey{"encryption_key", nullptr, Storage::Protected};
inline constexpr TextKey appPinHash{"app_pin_hash", nullptr, Storage::Protected};           // "pinv1:..."
inline constexpr TextKey appPinFailedAttempts{"app_pin_failed_attempts", nullptr, Storage::Protected};  // decimal
inline constexpr TextKey appPinRetryAt{"app_pin_retry_at", nullptr, Storage::Protected};    // ms since 1970 UTC
// The same moment on the clock that counts from the computer's start:
// "<boot id> <ms since that start>".
inline constexpr TextKey appPinRetryAtBoot{"app_pin_retry_at_boot", nullptr, Storage::Protected};
// Automatic backups: the master key every backup is sealed with (hex) and the
// password slot that holds it (the slot's JSON), so the password itself is never kept.
inline constexpr TextKey backupMasterKey{"backup_master_key", nullptr, Storage::Protected};
inline constexpr TextKey backupPasswordSlot{"backup_password_slot", nullptr, Storage::Protected};

// The protected keys that older versions wrote in the clear, in the order a start
// converts them.
inline constexpr std::array<const TextKey *, 8> migrationOrder{
    &accessToken, &refreshToken, &currentUser, &localVaultUser, &userEmail, &userId, &encryptionKey, &appPinHash,
};

} // namespace PreferenceKeys
