list(APPEND CVX_APP_SOURCES
    screens/onboarding/onboardingcontroller.h screens/onboarding/onboardingcontroller.cpp)
list(APPEND CVX_APP_QML
    screens/onboarding/OnboardingScreen.qml
    screens/onboarding/OnboardingPage.qml)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/onboarding)
