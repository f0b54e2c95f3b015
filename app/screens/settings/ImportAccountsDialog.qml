import QtQuick
import Corvantix.App

// "Import Accounts": choose a CSV file, see how many accounts it holds,
// import them. Other apps' export files have their own dialog (ImportFromAppDialog).
ImportFileDialog {
    objectName: "importAccountsDialog"
    preferredWidth: 420
}
