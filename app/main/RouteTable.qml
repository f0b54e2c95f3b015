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
        }
        return "";
    }
}
