#pragma once

#include "platform/uicontext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class LegalDocumentService;

// The one-time consent gate: the user opens the terms and the privacy policy, ticks
// the box and agrees. The root stores the flag when accepted() arrives.
class LegalConsentController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application root")
    Q_DISABLE_COPY_MOVE(LegalConsentController)

    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(bool canAccept READ canAccept NOTIFY stateChanged)
    Q_PROPERTY(QString acceptText READ acceptText NOTIFY stateChanged)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(QString termsTitle READ termsTitle CONSTANT)
    Q_PROPERTY(QString termsSubtitle READ termsSubtitle CONSTANT)
    Q_PROPERTY(QString privacyTitle READ privacyTitle CONSTANT)
    Q_PROPERTY(QString privacySubtitle READ privacySubtitle CONSTANT)
    Q_PROPERTY(QString agreementText READ agreementText CONSTANT)

public:
    LegalConsentController(UiContext &ui, LegalDocumentService &docs, QObject *parent = nullptr);

    [[nodiscard]] bool agreed() const { return m_agreed; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] bool canAccept() const { return m_agreed && !m_saving; }
    [[nodiscard]] QString acceptText() const;

    [[nodiscard]] static QString title() { return QStringLiteral("Before you continue"); }
    [[nodiscard]] static QString intro();
    [[nodiscard]] static QString termsTitle() { return QStringLiteral("Terms of Service"); }
    [[nodiscard]] static QString termsSubtitle() { return QStringLiteral("Read the rules for using Corvantix"); }
    [[nodiscard]] static QString privacyTitle() { return QStringLiteral("Privacy Policy"); }
    [[nodiscard]] static QString privacySubtitle() { return QStringLiteral("See how Corvantix handles your data"); }
    [[nodiscard]] static QString agreementText();

    // The check box sets the state; a tap on its sentence flips it.
    void setAgreed(bool agreed);
    Q_INVOKABLE void toggleAgreed() { setAgreed(!m_agreed); }
    Q_INVOKABLE void openTerms();
    Q_INVOKABLE void openPrivacy();
    // "Agree and Continue": does nothing unless agreed and not saving.
    Q_INVOKABLE void accept();

    // Pushes the document page and waits until it closes; public so tests can await it.
    QCoro::Task<> _openDocument(QString type, QString title);

Q_SIGNALS:
    void stateChanged();
    // The user agreed; the handler stores "legal_consent_accepted_v1" and may delete
    // this controller.
    void accepted();

private:
    UiContext &m_ui;
    LegalDocumentService &m_docs;
    bool m_agreed = false;
    bool m_saving = false;
};
