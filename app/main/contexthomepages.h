#pragma once

#include "main/uicontext.h"
#include "screens/home/homepages.h"

// The home screen's pages built over the app's UI context.
class ContextHomePages : public HomePages
{
public:
    explicit ContextHomePages(const UiContext &ctx) : m_ctx(ctx) {}

    [[nodiscard]] QObject *login(bool returnToCaller) override;
    [[nodiscard]] QObject *addAccount() override;
    [[nodiscard]] QObject *showQr(QString base32Secret, const OTPAccount &account) override;

private:
    UiContext m_ctx;
};
