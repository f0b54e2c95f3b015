import QtQuick

// Shown in place of the app when its data folder cannot be opened (another user's
// folder, a link in place of a box, a box in use): what went wrong and Quit. It
// needs nothing from the stores, so it draws in fixed colours of its own; Escape
// quits as well.
Rectangle {
    id: screen

    required property string problem

    objectName: "startProblem"
    color: "#ffffff"
    Keys.onEscapePressed: Qt.quit()

    Column {
        width: Math.min(screen.width - 48, 560)
        anchors.centerIn: parent
        spacing: 16

        Text {
            objectName: "startProblemTitle"
            width: parent.width
            text: "Corvantix Authenticator cannot open your vault"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#111827"
            font.pixelSize: 22
            font.bold: true
        }

        Text {
            objectName: "startProblemText"
            width: parent.width
            text: screen.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#374151"
            font.pixelSize: 15
        }

        Rectangle {
            id: quitButton
            objectName: "quitButton"
            width: 120
            height: 44
            radius: 8
            color: quitMouse.pressed ? "#1e40af" : "#1d4ed8"
            border.width: activeFocus ? 3 : 0
            border.color: "#111827"
            focus: true
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: "Quit"
            Accessible.onPressAction: Qt.quit()
            Keys.onReturnPressed: Qt.quit()
            Keys.onEnterPressed: Qt.quit()
            Keys.onSpacePressed: Qt.quit()

            function activate() { Qt.quit() }

            Text {
                anchors.centerIn: parent
                text: "Quit"
                textFormat: Text.PlainText
                color: "#ffffff"
                font.pixelSize: 15
                font.bold: true
            }

            MouseArea {
                id: quitMouse
                anchors.fill: parent
                onClicked: Qt.quit()
            }
        }
    }
}
