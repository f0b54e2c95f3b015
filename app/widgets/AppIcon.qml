import QtQuick
import Corvantix.App

// A line icon by name, drawn from a small SVG in the icon's own colour, so it is
// crisp at any size under every scene graph.
Image {
    id: icon

    property string name: ""
    property real size: 20
    property color color: Theme.colors.onSurface

    // 24 x 24 line drawings; "@" stands for the colour where a shape is filled. A
    // function, not a table property, so a thousand icons share one copy.
    function shape(key) {
        switch (key) {
        case "list": return "<path d='M8 6h13M8 12h13M8 18h13'/><circle cx='4' cy='6' r='1.1' fill='@' stroke='none'/><circle cx='4' cy='12' r='1.1' fill='@' stroke='none'/><circle cx='4' cy='18' r='1.1' fill='@' stroke='none'/>";
        case "more": return "<circle cx='12' cy='5.5' r='1.4' fill='@' stroke='none'/><circle cx='12' cy='12' r='1.4' fill='@' stroke='none'/><circle cx='12' cy='18.5' r='1.4' fill='@' stroke='none'/>";
        case "copy": return "<rect x='9' y='9' width='12' height='12' rx='2'/><path d='M5 15H4.5A1.5 1.5 0 0 1 3 13.5v-9A1.5 1.5 0 0 1 4.5 3h9A1.5 1.5 0 0 1 15 4.5V5'/>";
        case "eye": return "<path d='M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z'/><circle cx='12' cy='12' r='3'/>";
        case "eye-off": return "<path d='M3 3l18 18'/><path d='M10.6 5.1Q11.3 5 12 5c6.4 0 10 7 10 7a17 17 0 0 1-3 3.9'/><path d='M6.6 6.6C3.8 8.4 2 12 2 12s3.6 7 10 7a9.6 9.6 0 0 0 5.3-1.6'/><path d='M9.9 9.9a3 3 0 0 0 4.2 4.2'/>";
        case "edit": return "<path d='M4 20h4L19 9a2.8 2.8 0 0 0-4-4L4 16z'/><path d='M13.5 6.5l4 4'/>";
        case "qr": return "<rect x='3' y='3' width='7' height='7' rx='1'/><rect x='14' y='3' width='7' height='7' rx='1'/><rect x='3' y='14' width='7' height='7' rx='1'/><path d='M14 14h3v3h-3zM18 18h3v3h-3zM14 20.5v.5M20.5 14h.5'/><rect x='5.5' y='5.5' width='2' height='2' fill='@' stroke='none'/><rect x='16.5' y='5.5' width='2' height='2' fill='@' stroke='none'/><rect x='5.5' y='16.5' width='2' height='2' fill='@' stroke='none'/>";
        case "delete": return "<path d='M4 7h16'/><path d='M9 7V4.5h6V7'/><path d='M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12'/><path d='M10 11v6M14 11v6'/>";
        case "add": return "<path d='M12 5v14M5 12h14'/>";
        case "search": return "<circle cx='11' cy='11' r='7'/><path d='M20 20l-4-4'/>";
        case "sync": return "<path d='M20 11A8 8 0 0 0 5.3 7.5'/><path d='M4 3.5v4.5h4.5'/><path d='M4 13a8 8 0 0 0 14.7 3.5'/><path d='M20 20.5V16h-4.5'/>";
        case "bell": return "<path d='M6 9a6 6 0 0 1 12 0c0 6.5 3 8 3 8H3s3-1.5 3-8z'/><path d='M10.2 20.5a2 2 0 0 0 3.6 0'/>";
        case "settings": return "<path d='M19.3 9.8L21.8 9.9 21.8 14.1 19.3 14.2 18.7 15.6 20.4 17.4 17.4 20.4 15.6 18.7 14.2 19.3 14.1 21.8 9.9 21.8 9.8 19.3 8.4 18.7 6.6 20.4 3.6 17.4 5.3 15.6 4.7 14.2 2.2 14.1 2.2 9.9 4.7 9.8 5.3 8.4 3.6 6.6 6.6 3.6 8.4 5.3 9.8 4.7 9.9 2.2 14.1 2.2 14.2 4.7 15.6 5.3 17.4 3.6 20.4 6.6 18.7 8.4z' stroke-width='1.8'/><circle cx='12' cy='12' r='3'/>";
        case "theme": return "<circle cx='12' cy='12' r='9'/><path d='M12 3a9 9 0 0 0 0 18z' fill='@'/>";
        case "person": return "<circle cx='12' cy='8' r='4'/><path d='M4 21a8 8 0 0 1 16 0'/>";
        case "shield": return "<path d='M12 3l8 3v6c0 4.8-3.4 8-8 9-4.6-1-8-4.2-8-9V6z'/><path d='M8.8 12.2l2.2 2.2 4.4-4.6'/>";
        case "calendar": return "<rect x='3' y='5' width='18' height='16' rx='2'/><path d='M3 10h18M8 3v4M16 3v4'/>";
        case "lock": return "<rect x='4.5' y='11' width='15' height='10' rx='2'/><path d='M8 11V7.5a4 4 0 0 1 8 0V11'/><path d='M12 15v2'/>";
        case "info": return "<circle cx='12' cy='12' r='9'/><path d='M12 11v6'/><circle cx='12' cy='7.6' r='1.1' fill='@' stroke='none'/>";
        case "warning": return "<path d='M10.3 4.2L2.6 17.5A2 2 0 0 0 4.3 20.5h15.4a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z'/><path d='M12 9.5v4.5'/><circle cx='12' cy='17.2' r='1.1' fill='@' stroke='none'/>";
        case "check": return "<path d='M5 12.5l4.5 4.5L19 7.5'/>";
        case "error": return "<circle cx='12' cy='12' r='9'/><path d='M9 9l6 6M15 9l-6 6'/>";
        case "back": return "<path d='M19 12H5M11 6l-6 6 6 6'/>";
        case "help": return "<circle cx='12' cy='12' r='9'/><path d='M9.5 9.5a2.6 2.6 0 1 1 3.6 2.4c-.7.3-1.1.9-1.1 1.6v.5'/><circle cx='12' cy='17.2' r='1.1' fill='@' stroke='none'/>";
        case "upload": return "<path d='M12 15V4M7 9l5-5 5 5'/><path d='M4 15v3.5A2.5 2.5 0 0 0 6.5 21h11a2.5 2.5 0 0 0 2.5-2.5V15'/>";
        case "cloud-sync": return "<path d='M7 18a5 5 0 0 1-.9-9.9A6.5 6.5 0 0 1 18.4 10 4 4 0 0 1 18 18'/><path d='M15 13.5a3 3 0 0 0-5.4-1'/><path d='M9 15.5a3 3 0 0 0 5.4 1'/><path d='M9.3 10.6v2h2M14.7 18.4v-2h-2'/>";
        case "qr-scan": return "<path d='M3 8V5a2 2 0 0 1 2-2h3M16 3h3a2 2 0 0 1 2 2v3M21 16v3a2 2 0 0 1-2 2h-3M8 21H5a2 2 0 0 1-2-2v-3'/><rect x='7' y='7' width='4' height='4'/><rect x='13' y='7' width='4' height='4'/><rect x='7' y='13' width='4' height='4'/><path d='M3 12h18'/>";
        case "rocket": return "<path d='M12 15l-3-3c1-4.5 4-8.5 10-9 .5 6-3.5 9-7 12z'/><path d='M9 12H5.5l2.5-3.5h3.5M12 15v3.5L15.5 16v-3.5'/><path d='M6.5 17.5c-1 1-1.5 3-1.5 3s2-.5 3-1.5'/><circle cx='15' cy='9' r='1.3'/>";
        case "lock-open": return "<rect x='4.5' y='11' width='15' height='10' rx='2'/><path d='M8 11V7.5a4 4 0 0 1 7.6-1.7'/><path d='M12 15v2'/>";
        case "verified": return "<path d='M12 2.8l2.3 1.7 2.8-.1.9 2.7 2.3 1.6-.9 2.7.9 2.7-2.3 1.6-.9 2.7-2.8-.1L12 21.2l-2.3-1.7-2.8.1-.9-2.7-2.3-1.6.9-2.7-.9-2.7 2.3-1.6.9-2.7 2.8.1z'/><path d='M8.6 12.2l2.3 2.3 4.5-4.7'/>";
        case "cloud-off": return "<path d='M3 3l18 18'/><path d='M17.5 18H7a5 5 0 0 1-1.2-9.9'/><path d='M9.6 5.6A6.5 6.5 0 0 1 18.4 10 4 4 0 0 1 20.9 16.5'/>";
        case "phone": return "<rect x='6.5' y='2.5' width='11' height='19' rx='2.5'/><path d='M11 18h2'/>";
        case "chevron": return "<path d='M9 6l6 6-6 6'/>";
        case "code": return "<path d='M8 7l-5 5 5 5M16 7l5 5-5 5M13.5 4.5l-3 15'/>";
        case "window": return "<rect x='3' y='4' width='18' height='16' rx='2'/><path d='M3 9h18'/><circle cx='6' cy='6.5' r='.6' fill='@'/><circle cx='8.5' cy='6.5' r='.6' fill='@'/>";
        case "apple": return "<path d='M12 7.5c-1.4-1.3-5.3-1.8-6.7 1.6-1.2 2.9-.3 7 2.1 9.6 1.2 1.3 2.4 1 3.4.5a2.4 2.4 0 0 1 2.4 0c1 .5 2.2.8 3.4-.5 1.6-1.7 2.5-4 2.7-6.2-1.6-.7-2.5-2.3-2-4-1.7-1.8-4-1.5-5.3-1z'/><path d='M12 7.5c0-2.1 1.2-3.6 3.2-4'/>";
        case "facebook": return "<rect x='3' y='3' width='18' height='18' rx='5'/><path d='M15.5 7.5h-1.8A2.7 2.7 0 0 0 11 10.2V21M8.5 13h6'/>";
        case "headset": return "<path d='M4 15v-3a8 8 0 0 1 16 0v3'/><rect x='3' y='14' width='4.5' height='6.5' rx='1.5'/><rect x='16.5' y='14' width='4.5' height='6.5' rx='1.5'/><path d='M20 20.5c0 1-2 1.5-5 1.5'/>";
        case "camera": return "<path d='M4.5 7.5h2.8l1.8-2.5h5.8l1.8 2.5h2.8A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5V9a1.5 1.5 0 0 1 1.5-1.5z'/><circle cx='12' cy='13.5' r='3.5'/>";
        case "box": return "<path d='M3 7.5L12 3l9 4.5v9L12 21l-9-4.5z'/><path d='M3 7.5l9 4.5 9-4.5M12 12v9'/>";
        case "music": return "<path d='M9 18V5.5l11-2.5v13'/><circle cx='6' cy='18' r='3'/><circle cx='17' cy='16' r='3'/>";
        case "mail": return "<rect x='3' y='5' width='18' height='14' rx='2'/><path d='M3.5 6.5l8.5 6.5 8.5-6.5'/>";
        case "devices": return "<rect x='2' y='4.5' width='14' height='10' rx='1.5'/><path d='M1 18h13'/><rect x='17' y='8' width='5.5' height='11.5' rx='1.3'/><path d='M19 17h1.5'/>";
        case "logout": return "<path d='M9 20H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h3'/><path d='M16 17l5-5-5-5M21 12H9'/>";
        case "login": return "<path d='M15 4h3a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2h-3'/><path d='M10 17l5-5-5-5M15 12H3'/>";
        case "star": return "<path d='M12 3l2.8 5.7 6.2.9-4.5 4.4 1.1 6.2L12 17.3l-5.6 2.9 1.1-6.2L3 9.6l6.2-.9z'/>";
        case "star-filled": return "<path d='M12 3l2.8 5.7 6.2.9-4.5 4.4 1.1 6.2L12 17.3l-5.6 2.9 1.1-6.2L3 9.6l6.2-.9z' fill='@'/>";
        case "insights": return "<path d='M3 20h18'/><path d='M6 16v-4M11 16V8M16 16v-6M21 16V5'/>";
        case "lock-reset": return "<path d='M4 12a8 8 0 1 0 2.3-5.7'/><path d='M4 3.5V7h3.5'/><rect x='9' y='11.5' width='6' height='5' rx='1'/><path d='M10.5 11.5V10a1.5 1.5 0 0 1 3 0v1.5'/>";
        case "key": return "<circle cx='8' cy='15' r='4'/><path d='M11 12l9-9M17 6l3 3M14.5 8.5l2 2'/>";
        case "pdf": return "<path d='M6 3h8l5 5v13H6z'/><path d='M14 3v5h5'/><path d='M9 13h6M9 17h4'/>";
        case "add-circle": return "<circle cx='12' cy='12' r='9'/><path d='M12 8v8M8 12h8'/>";
        case "pin": return "<rect x='4' y='2.5' width='16' height='19' rx='2.5'/><circle cx='8.5' cy='7.5' r='1' fill='@' stroke='none'/><circle cx='12' cy='7.5' r='1' fill='@' stroke='none'/><circle cx='15.5' cy='7.5' r='1' fill='@' stroke='none'/><circle cx='8.5' cy='11.5' r='1' fill='@' stroke='none'/><circle cx='12' cy='11.5' r='1' fill='@' stroke='none'/><circle cx='15.5' cy='11.5' r='1' fill='@' stroke='none'/><circle cx='8.5' cy='15.5' r='1' fill='@' stroke='none'/><circle cx='12' cy='15.5' r='1' fill='@' stroke='none'/><circle cx='15.5' cy='15.5' r='1' fill='@' stroke='none'/>";
        case "review": return "<path d='M4 4.5h16v11.5H9.5L4 20.5z'/><path d='M12 7l1 2 2.2.3-1.6 1.5.4 2.2-2-1.1-2 1.1.4-2.2-1.6-1.5 2.2-.3z'/>";
        case "sweep": return "<path d='M9 7h12'/><path d='M12.5 7V4.5h5V7'/><path d='M10.5 7l.9 12a2 2 0 0 0 2 2h3.2a2 2 0 0 0 2-2l.9-12'/><path d='M2 11h5M3 15h4.5M4 19h4'/>";
        case "clock": return "<circle cx='12' cy='12' r='9'/><path d='M12 7v5l3.2 2'/>";
        case "refresh": return "<path d='M20 12a8 8 0 1 1-2.3-5.7'/><path d='M20 4v4.5h-4.5'/>";
        case "sun": return "<circle cx='12' cy='12' r='4'/><path d='M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4'/>";
        case "moon": return "<path d='M20 14.5A8.5 8.5 0 0 1 9.5 4a8.5 8.5 0 1 0 10.5 10.5z'/>";
        case "brightness-auto": return "<circle cx='12' cy='12' r='9'/><path d='M8.5 16l3.5-8.5 3.5 8.5M9.7 13.2h4.6'/>";
        case "palette": return "<path d='M12 3a9 9 0 0 0 0 18c1.3 0 2-.8 2-1.8 0-1.3-1-1.7-1-2.7 0-1 .8-1.5 1.8-1.5H17a4 4 0 0 0 4-4c0-4.4-4-8-9-8z'/><circle cx='7.5' cy='11' r='1.2' fill='@' stroke='none'/><circle cx='10' cy='7' r='1.2' fill='@' stroke='none'/><circle cx='15' cy='7.5' r='1.2' fill='@' stroke='none'/>";
        case "image": return "<rect x='3' y='4' width='18' height='16' rx='2'/><circle cx='9' cy='9.5' r='1.8'/><path d='M3.5 18l5.5-5.5 4 4 2.5-2.5 5 5'/>";
        case "download": return "<path d='M12 4v11M7 10l5 5 5-5'/><path d='M4 15v3.5A2.5 2.5 0 0 0 6.5 21h11a2.5 2.5 0 0 0 2.5-2.5V15'/>";
        case "keypad": return "<circle cx='6' cy='6' r='1.3'/><circle cx='12' cy='6' r='1.3'/><circle cx='18' cy='6' r='1.3'/><circle cx='6' cy='12' r='1.3'/><circle cx='12' cy='12' r='1.3'/><circle cx='18' cy='12' r='1.3'/><circle cx='12' cy='18' r='1.3'/>";
        case "update": return "<path d='M20 12a8 8 0 1 1-2.3-5.7'/><path d='M18.5 2.5v4.2h-4.2'/><path d='M12 8v4.3l2.8 1.7'/>";
        case "open-in-new": return "<path d='M14 4h6v6M20 4l-8.5 8.5'/><path d='M18 14v4.5a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 4 18.5v-11A1.5 1.5 0 0 1 5.5 6H10'/>";
        case "article": return "<rect x='4' y='3' width='16' height='18' rx='2'/><path d='M8 8h8M8 12h8M8 16h5'/>";
        default: return "";
        }
    }

    readonly property string hex: {
        const part = v => ("0" + Math.round(v * 255).toString(16)).slice(-2);
        return "#" + part(icon.color.r) + part(icon.color.g) + part(icon.color.b);
    }
    readonly property string body: shape(name)

    width: size
    height: size
    sourceSize: Qt.size(size, size)
    // The drawing is opaque; the colour's own alpha fades the whole icon.
    opacity: icon.color.a
    fillMode: Image.PreserveAspectFit
    smooth: true
    source: body === "" ? ""
        : "data:image/svg+xml;base64," + Qt.btoa(
              "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='" + hex
              + "' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'>"
              + body.replace(/@/g, hex) + "</svg>")

    Accessible.ignored: true
}
