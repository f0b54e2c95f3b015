# Legal consent gate and the legal document page.
list(APPEND CVX_APP_SOURCES
    screens/legal/legalconsentcontroller.h screens/legal/legalconsentcontroller.cpp
    screens/legal/legaldocumentcontroller.h screens/legal/legaldocumentcontroller.cpp)
list(APPEND CVX_APP_QML
    screens/legal/LegalConsentScreen.qml
    screens/legal/LegalDocumentPage.qml
    screens/legal/HtmlBlocksView.qml)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/legal)
