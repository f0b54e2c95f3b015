#pragma once

#include "platform/messenger.h"
#include "platform/uicontext.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class AccountApiClient;
class AccountListModel;
class PreferenceStore;

// The offline backup reminder: a floating bar, shown at most once a day for five
// seconds while an offline vault holds accounts, that offers to sign in.
// Not final: Qt 6.4's QML registration derives from every registered type.
class BackupReminder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen")
    Q_DISABLE_COPY_MOVE(BackupReminder)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    BackupReminder(const UiContext &ctx, PreferenceStore &preferences, AccountApiClient &api,
                   const AccountListModel &model, QObject *parent = nullptr);

    [[nodiscard]] bool visible() const { return m_visible; }
    [[nodiscard]] static QString text();

    // The bar's "Sign in" button: ends the reminder and asks for the login page.
    Q_INVOKABLE void signIn();
    // The bar for `reminder`; its button reaches the reminder while it exists.
    [[nodiscard]] static Message message(BackupReminder *reminder);

    // Shows the reminder unless it is showing, the user is signed in, the vault is
    // empty or it was shown in the last day; run after every load and after an
    // account was added.
    void showIfNeeded();

Q_SIGNALS:
    void visibleChanged();
    // The login page for sync, returning here after sign-in.
    void signInRequested();

private:
    void setVisible(bool visible);

    UiContext m_ctx;
    PreferenceStore &m_preferences;
    AccountApiClient &m_api;
    const AccountListModel &m_model;
    QTimer m_timer;
    bool m_visible = false;
};
