# The login screen: sign-in, registration and password reset.
list(APPEND CVX_APP_SOURCES
    screens/login/logincontroller.h screens/login/logincontroller.cpp screens/login/loginflows.cpp
    screens/login/signinform.h screens/login/signinform.cpp
    screens/login/codeentryform.h screens/login/codeentryform.cpp
    screens/login/resetform.h screens/login/resetform.cpp
    screens/login/passwordfieldmodel.h screens/login/passwordfieldmodel.cpp
    screens/login/loginchecks.h screens/login/loginchecks.cpp
    screens/login/passwordstrength.h screens/login/passwordstrength.cpp
    screens/login/passwordgenerator.h screens/login/passwordgenerator.cpp
    screens/login/resendcountdown.h screens/login/resendcountdown.cpp)
list(APPEND CVX_APP_QML
    screens/login/LoginPage.qml
    screens/login/SignInSection.qml
    screens/login/CodeEntrySection.qml
    screens/login/ForgotPasswordSection.qml
    screens/login/ResetPasswordSection.qml
    screens/login/PasswordField.qml
    screens/login/PasswordEye.qml
    screens/login/StrengthMeter.qml
    screens/login/CodeField.qml
    screens/login/LengthSlider.qml)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/login)
