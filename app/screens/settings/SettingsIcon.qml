import QtQuick
import Corvantix.App

// The shared line icons plus the few only the settings screen draws, in the same
// 24 x 24 style.
AppIcon {
    id: icon

    function settingsShape(key) {
        switch (key) {
        case "sun": return "<circle cx='12' cy='12' r='4'/><path d='M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4'/>";
        case "moon": return "<path d='M20 14.5A8.5 8.5 0 0 1 9.5 4a8.5 8.5 0 1 0 10.5 10.5z'/>";
        case "brightness-auto": return "<circle cx='12' cy='12' r='9'/><path d='M8.5 16l3.5-8.5 3.5 8.5M9.7 13.2h4.6'/>";
        case "palette": return "<path d='M12 3a9 9 0 0 0 0 18c1.3 0 2-.8 2-1.8 0-1.3-1-1.7-1-2.7 0-1 .8-1.5 1.8-1.5H17a4 4 0 0 0 4-4c0-4.4-4-8-9-8z'/><circle cx='7.5' cy='11' r='1.2' fill='@' stroke='none'/><circle cx='10' cy='7' r='1.2' fill='@' stroke='none'/><circle cx='15' cy='7.5' r='1.2' fill='@' stroke='none'/>";
        case "download": return "<path d='M12 4v11M7 10l5 5 5-5'/><path d='M4 15v3.5A2.5 2.5 0 0 0 6.5 21h11a2.5 2.5 0 0 0 2.5-2.5V15'/>";
        case "pdf": return "<path d='M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z'/><path d='M14 3v5h5'/><path d='M8.5 13h7M8.5 16.5h5'/>";
        case "key": return "<circle cx='8' cy='15' r='4'/><path d='M10.8 12.2L20 3M16 7l3 3M14 9l2 2'/>";
        case "keypad": return "<circle cx='6' cy='6' r='1.3'/><circle cx='12' cy='6' r='1.3'/><circle cx='18' cy='6' r='1.3'/><circle cx='6' cy='12' r='1.3'/><circle cx='12' cy='12' r='1.3'/><circle cx='18' cy='12' r='1.3'/><circle cx='12' cy='18' r='1.3'/>";
        case "star": return "<path d='M12 3l2.8 5.8 6.2.9-4.5 4.4 1.1 6.3L12 17.4l-5.6 3 1.1-6.3L3 9.7l6.2-.9z' fill='@'/>";
        case "article": return "<rect x='4' y='3' width='16' height='18' rx='2'/><path d='M8 8h8M8 12h8M8 16h5'/>";
        case "logout": return "<path d='M15 4h3a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2h-3'/><path d='M10 8l-4 4 4 4M6 12h10'/>";
        case "login": return "<path d='M15 4h3a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2h-3'/><path d='M11 8l4 4-4 4M15 12H4'/>";
        default: return "";
        }
    }

    readonly property string settingsBody: settingsShape(name)

    // The shared drawing when the name is not one of ours.
    source: {
        const drawing = settingsBody !== "" ? settingsBody : body;
        if (drawing === "")
            return "";
        return "data:image/svg+xml;base64," + Qt.btoa(
                    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='" + hex
                    + "' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'>"
                    + drawing.replace(/@/g, hex) + "</svg>");
    }
}
