import QtQml
import Corvantix.App

// The one table from route and dialog kind to the file that draws it: every value
// of Ui.Route and Ui.DialogKind has a row (tst_qml opens each one).
QtObject {
    readonly property string modulePath: "qrc:/qt/qml/Corvantix/App/"

    // The page's address; "" for a value without one.
    function pageUrl(route) {
        switch (route) {
        case Ui.Route.Login: return modulePath + "screens/login/LoginPage.qml";
        case Ui.Route.AddAccount: return modulePath + "screens/addaccount/AddAccountPage.qml";
        case Ui.Route.ShowQr: return modulePath + "screens/showqr/ShowQrPage.qml";
        case Ui.Route.LegalDocument: return modulePath + "screens/legal/LegalDocumentPage.qml";
        case Ui.Route.Settings: return modulePath + "screens/settings/SettingsPage.qml";
        case Ui.Route.Profile: return modulePath + "screens/profile/ProfilePage.qml";
        case Ui.Route.DeviceSessions: return modulePath + "screens/devices/DeviceSessionsPage.qml";
        case Ui.Route.Notifications: return modulePath + "screens/notifications/NotificationsPage.qml";
        case Ui.Route.NotificationDetail: return modulePath + "screens/notifications/NotificationDetailPage.qml";
        }
        return "";
    }

    // The dialog's address; "" for a value without one.
    function dialogUrl(kind) {
        switch (kind) {
        case Ui.DialogKind.Confirm: return modulePath + "widgets/ConfirmDialog.qml";
        case Ui.DialogKind.TextInput: return modulePath + "widgets/TextInputDialog.qml";
        case Ui.DialogKind.DeleteChoice: return modulePath + "screens/home/DeleteChoiceDialog.qml";
        case Ui.DialogKind.PermanentDelete: return modulePath + "screens/home/PermanentDeleteDialog.qml";
        case Ui.DialogKind.SecretHelp: return modulePath + "screens/showqr/SecretHelpDialog.qml";
        case Ui.DialogKind.LockIntro: return modulePath + "screens/lock/LockIntroDialog.qml";
        case Ui.DialogKind.CreatePin: return modulePath + "screens/lock/CreatePinDialog.qml";
        case Ui.DialogKind.ChangePin: return modulePath + "screens/lock/ChangePinDialog.qml";
        case Ui.DialogKind.EnterPin: return modulePath + "screens/lock/EnterPinDialog.qml";
        case Ui.DialogKind.AccountPassword: return modulePath + "screens/devices/AccountPasswordDialog.qml";
        case Ui.DialogKind.ClearNotifications: return modulePath + "screens/notifications/ClearNotificationsDialog.qml";
        case Ui.DialogKind.EditBio: return modulePath + "screens/profile/EditBioDialog.qml";
        case Ui.DialogKind.ChangePassword: return modulePath + "screens/password/ChangePasswordDialog.qml";
        case Ui.DialogKind.AccentPicker: return modulePath + "screens/settings/AccentPickerSheet.qml";
        case Ui.DialogKind.BackupCodesSaved: return modulePath + "screens/settings/BackupCodesSavedDialog.qml";
        case Ui.DialogKind.UpdateOffer: return modulePath + "screens/settings/UpdateOfferDialog.qml";
        case Ui.DialogKind.UpdateProgress: return modulePath + "screens/settings/UpdateProgressDialog.qml";
        case Ui.DialogKind.UpdateReady: return modulePath + "screens/settings/UpdateReadyDialog.qml";
        case Ui.DialogKind.UpdateInstalling: return modulePath + "screens/settings/UpdateInstallingDialog.qml";
        case Ui.DialogKind.ReleaseNotes: return modulePath + "screens/settings/ReleaseNotesDialog.qml";
        case Ui.DialogKind.DeleteAllCode: return modulePath + "screens/settings/DeleteAllCodeDialog.qml";
        case Ui.DialogKind.ImportAccounts: return modulePath + "screens/settings/ImportAccountsDialog.qml";
        case Ui.DialogKind.ExportAccounts: return modulePath + "screens/settings/ExportAccountsDialog.qml";
        case Ui.DialogKind.ImportFromApp: return modulePath + "screens/settings/ImportFromAppDialog.qml";
        case Ui.DialogKind.RateApp: return modulePath + "screens/settings/RateAppDialog.qml";
        case Ui.DialogKind.BackupPassword: return modulePath + "screens/settings/BackupPasswordDialog.qml";
        case Ui.DialogKind.VaultPassword: return modulePath + "screens/encryption/VaultPasswordDialog.qml";
        case Ui.DialogKind.VaultChange: return modulePath + "screens/encryption/VaultChangeDialog.qml";
        }
        return "";
    }
}
