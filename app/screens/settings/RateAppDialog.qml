import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// "Rate Corvantix" (args.form, a SettingsRatingForm): the form with stars, name,
// comment and suggestion, or the read-only view of the review already given with
// the maker's reply. The form closes the dialog after a submit or a delete; Cancel,
// Escape or a tap outside close it at any time.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null
    readonly property bool busy: form ? form.submitting || form.deleting : false
    readonly property color amber: Theme.warning

    objectName: "rateAppDialog"
    title: qsTr("Rate Corvantix")
    // Wide enough for its four buttons in one row ("Save Edit" is the longest set).
    preferredWidth: 500

    // Enter in the one-line name field submits; the text areas keep Enter for lines.
    function accept() {
        if (dialog.form && !dialog.busy && dialog.form.formMode)
            dialog.form.submit();
    }

    // Scrolls the content so the focused field is whole on screen.
    function ensureVisible(item) {
        const flick = scroller.contentItem;
        const top = item.mapToItem(content, 0, 0).y;
        if (top < flick.contentY)
            flick.contentY = top;
        else if (top + item.height > flick.contentY + flick.height)
            flick.contentY = Math.min(top + item.height - flick.height, content.height - flick.height);
    }

    Connections {
        target: dialog.form
        function onCloseRequested() { dialog.finished(true); }
    }

    component Heading: Text {
        textFormat: Text.PlainText
        width: parent ? parent.width : 0
        color: Theme.colors.onSurface
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }

    component Body: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 14
        lineHeight: 1.2
        wrapMode: Text.WordWrap
    }

    component StarStrip: Row {
        id: strip
        property int count: 0
        spacing: 4
        // The stars themselves are drawings: the rating is said once, as words.
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("%1 of 5 stars").arg(strip.count)
        Repeater {
            model: 5
            AppIcon {
                required property int index
                name: index < parent.count ? "star-filled" : "star"
                size: 22
                color: dialog.amber
            }
        }
    }

    component InputArea: ScrollView {
        id: area
        property alias text: input.text
        property alias placeholderText: input.placeholderText
        property string label: ""
        property int minLines: 2
        property int maxLines: 4
        width: parent ? parent.width : 0
        implicitHeight: Math.min(Math.max(input.implicitHeight, minLines * 20 + 28), maxLines * 20 + 28)
        enabled: !dialog.busy

        TextArea {
            id: input
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            placeholderTextColor: Qt.rgba(Theme.colors.onSurfaceVariant.r, Theme.colors.onSurfaceVariant.g,
                                          Theme.colors.onSurfaceVariant.b, 0.7)
            color: Theme.colors.onSurface
            selectionColor: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.3)
            selectedTextColor: Theme.colors.onSurface
            font.pixelSize: 15
            padding: 14
            Keys.onTabPressed: event => { input.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason); }
            Keys.onBacktabPressed: event => { input.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason); }
            Accessible.name: area.label
            onActiveFocusChanged: if (activeFocus) dialog.ensureVisible(area)
            background: Rectangle {
                radius: Theme.colors.inputRadius
                color: Theme.colors.inputFillColor
                border.width: input.activeFocus ? Theme.colors.inputFocusedBorderWidth
                                                : Math.max(1, Theme.colors.inputBorderWidth)
                border.color: input.activeFocus ? Theme.colors.inputFocusedBorderColor : Theme.colors.inputBorderColor
            }
        }
    }

    ScrollView {
        id: scroller
        objectName: "rateAppScroll"
        width: parent.width
        height: Math.min(content.implicitHeight, dialog.height - 290)
        contentWidth: availableWidth
        clip: true
        focus: true

        Column {
            id: content
            width: scroller.availableWidth
            spacing: 12

            Body {
                visible: dialog.form ? dialog.form.formMode : false
                text: dialog.form ? dialog.form.intro : ""
            }

            // The platform's average.
            Rectangle {
                objectName: "ratingSummaryCard"
                visible: dialog.form ? dialog.form.summaryLine !== "" : false
                width: parent.width
                height: summaryRow.implicitHeight + 20
                radius: 12
                color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b,
                               Theme.dark ? 0.22 : 0.10)
                Row {
                    id: summaryRow
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "insights"
                        size: 20
                        color: Theme.colors.primaryInk
                    }
                    Text {
                        objectName: "ratingSummaryLine"
                        width: parent.width - 30
                        anchors.verticalCenter: parent.verticalCenter
                        text: dialog.form ? dialog.form.summaryLine : ""
                        textFormat: Text.PlainText
                        color: Theme.colors.onSurface
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        wrapMode: Text.WordWrap
                    }
                }
            }

            // The form.
            Column {
                objectName: "ratingForm"
                visible: dialog.form ? dialog.form.formMode : false
                width: parent.width
                spacing: 12

                AppTextField {
                    id: nameField
                    objectName: "ratingNameField"
                    width: parent.width
                    focus: true
                    label: qsTr("Display name")
                    placeholderText: qsTr("Name to show on the public ratings page")
                    maximumLength: 80
                    enabled: !dialog.busy
                    text: dialog.form ? dialog.form.displayName : ""
                    field.onTextChanged: if (dialog.form && dialog.form.displayName !== nameField.text) dialog.form.displayName = nameField.text
                    onAccepted: dialog.accept()
                }
                Text {
                    width: parent.width
                    text: qsTr("Leave this blank and we will show Anonymous user.")
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 12
                    wrapMode: Text.WordWrap
                }

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 2
                    Repeater {
                        model: 5
                        IconButton {
                            required property int index
                            objectName: "starButton" + (index + 1)
                            implicitWidth: 40
                            implicitHeight: 40
                            iconSize: 34
                            icon: dialog.form && index < dialog.form.stars ? "star-filled" : "star"
                            color: dialog.amber
                            tooltip: (index + 1) + (index === 0 ? qsTr(" star") : qsTr(" stars"))
                            enabled: !dialog.busy
                            onClicked: if (dialog.form) dialog.form.stars = index + 1
                        }
                    }
                }

                Heading { text: qsTr("Comment") }
                InputArea {
                    objectName: "ratingCommentField"
                    label: qsTr("Comment")
                    minLines: 3
                    maxLines: 5
                    placeholderText: qsTr("What do you like or dislike?")
                    text: dialog.form ? dialog.form.comment : ""
                    onTextChanged: if (dialog.form && dialog.form.comment !== text) dialog.form.comment = text
                }
                Heading { text: qsTr("Suggestion") }
                InputArea {
                    objectName: "ratingSuggestionField"
                    label: qsTr("Suggestion")
                    minLines: 2
                    maxLines: 4
                    placeholderText: qsTr("What should improve next?")
                    text: dialog.form ? dialog.form.suggestion : ""
                    onTextChanged: if (dialog.form && dialog.form.suggestion !== text) dialog.form.suggestion = text
                }
            }

            // The review already given.
            Column {
                objectName: "ratingPreview"
                visible: dialog.form ? !dialog.form.formMode : false
                width: parent.width
                spacing: 12

                Body {
                    text: qsTr("You already rated this platform. You can edit or delete just this platform review here, while your other platform reviews stay on the same account record.")
                }
                StarStrip {
                    anchors.horizontalCenter: parent.horizontalCenter
                    count: dialog.form ? dialog.form.previewStars : 0
                }
                Repeater {
                    model: dialog.form ? dialog.form.previewLines : []
                    Row {
                        required property var modelData
                        width: parent.width
                        Text {
                            width: 96
                            text: modelData.label
                            textFormat: Text.PlainText
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: 13
                        }
                        Text {
                            width: parent.width - 96
                            text: modelData.value
                            textFormat: Text.PlainText
                            color: Theme.colors.onSurface
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            wrapMode: Text.WrapAnywhere
                        }
                    }
                }

                // The maker's reply.
                Rectangle {
                    objectName: "ratingReplyCard"
                    visible: dialog.form ? dialog.form.replyText !== "" : false
                    width: parent.width
                    height: replyColumn.implicitHeight + 24
                    radius: 12
                    color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, Theme.dark ? 0.18 : 0.08)
                    border.width: 1
                    border.color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.35)
                    Column {
                        id: replyColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 6
                        Row {
                            spacing: 8
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                radius: 4
                                color: Theme.success
                            }
                            Heading {
                                width: implicitWidth
                                text: qsTr("Corvantix replied")
                            }
                        }
                        Text {
                            text: dialog.form ? dialog.form.replyWhen : ""
                            textFormat: Text.PlainText
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: 12
                        }
                        Body {
                            text: dialog.form ? dialog.form.replyText : ""
                            color: Theme.colors.onSurface
                        }
                    }
                }

                Heading {
                    visible: dialog.form ? dialog.form.previewComment !== "" : false
                    text: qsTr("Comment")
                }
                Body {
                    visible: text !== ""
                    text: dialog.form ? dialog.form.previewComment : ""
                }
                Heading {
                    visible: dialog.form ? dialog.form.previewSuggestion !== "" : false
                    text: qsTr("Suggestion")
                }
                Body {
                    visible: text !== ""
                    text: dialog.form ? dialog.form.previewSuggestion : ""
                }
            }
        }
    }

    // Below the scrolling content, so it is in view whatever was scrolled.
    Text {
        objectName: "ratingError"
        visible: text !== ""
        width: parent.width
        text: dialog.form ? dialog.form.error : ""
        textFormat: Text.PlainText
        color: Theme.danger
        font.pixelSize: 12
        wrapMode: Text.WordWrap
    }
    CopyableAddressBox {
        objectName: "ratingsPageBox"
        width: parent.width
        source: dialog.form ? dialog.form.pageAddress : null
    }

    footer: [
        FlatButton {
            objectName: "viewRatingsButton"
            text: qsTr("View Ratings")
            enabled: !dialog.busy
            onClicked: if (dialog.form) dialog.form.viewRatings()
        },
        FlatButton {
            objectName: "cancelButton"
            text: dialog.form ? dialog.form.closeLabel : qsTr("Cancel")
            tone: "neutral"
            enabled: !dialog.busy
            onClicked: dialog.finished(undefined)
        },
        OutlinedButton {
            objectName: "deleteRatingButton"
            visible: dialog.form ? dialog.form.hasExisting : false
            text: qsTr("Delete")
            tone: "danger"
            busy: dialog.form ? dialog.form.deleting : false
            enabled: !dialog.busy
            onClicked: if (dialog.form) dialog.form.remove()
        },
        FilledButton {
            objectName: "primaryRatingButton"
            text: dialog.form ? dialog.form.primaryLabel : ""
            busy: dialog.form ? dialog.form.submitting : false
            enabled: !dialog.busy
            onClicked: {
                if (!dialog.form)
                    return;
                if (dialog.form.formMode) {
                    dialog.form.submit();
                } else {
                    dialog.form.edit();
                    nameField.forceActiveFocus();
                }
            }
        }
    ]
}
