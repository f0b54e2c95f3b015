#pragma once

#include <QObject>

// The pages and dialogs controllers can ask for, by name rather than by file: the
// views map each value to its component in one table (main/RouteTable.qml), and
// the QML smoke test checks that every value there opens. A class rather than a
// namespace, so the QML module can name it as a foreign type; never instantiated.
class Ui final : public QObject
{
    Q_OBJECT

public:
    Ui() = delete;

    // Pages pushed above the home screen.
    enum class Route {
        Login,
        AddAccount,
        ShowQr,
        LegalDocument,
        Settings,
        Profile,
        DeviceSessions,
        Notifications,
        NotificationDetail,
    };
    Q_ENUM(Route)

    // Dialogs shown over everything.
    enum class DialogKind {
        Confirm,
        TextInput,
        DeleteChoice,
        PermanentDelete,
        SecretHelp,
        LockIntro,
        CreatePin,
        ChangePin,
        EnterPin,
        AccountPassword,
        ClearNotifications,
        EditBio,
        ChangePassword,
        AccentPicker,
        BackupCodesSaved,
        UpdateOffer,
        UpdateProgress,
        UpdateReady,
        UpdateInstalling,
        ReleaseNotes,
        DeleteAllCode,
        ImportAccounts,
        ExportAccounts,
        ImportFromApp,
        RateApp,
        BackupPassword,
        VaultPassword,
        VaultChange,
    };
    Q_ENUM(DialogKind)

    // The enumerator's name ("ShowQr"), or empty for a value outside the enum.
    [[nodiscard]] static QString nameOf(Route route);
    [[nodiscard]] static QString nameOf(DialogKind kind);
};
