#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

// One onboarding page's content.
struct OnboardingData
{
    QString title;
    QString subtitle;
    QString description;
    QString icon;   // an AppIcon name
};

// The four introduction pages shown once after consent: which page is current,
// where Back, Skip and the main button lead, and the finishing state while the
// root completes the onboarding. Stores nothing itself.
class OnboardingController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the root")
    Q_DISABLE_COPY_MOVE(OnboardingController)
    Q_PROPERTY(QVariantList pages READ pages CONSTANT)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool isLastPage READ isLastPage NOTIFY currentIndexChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY currentIndexChanged)
    Q_PROPERTY(bool finishing READ finishing NOTIFY finishingChanged)
    Q_PROPERTY(QString primaryText READ primaryText NOTIFY primaryTextChanged)

public:
    using Completion = std::function<QCoro::Task<>()>;

    static const QList<OnboardingData> &defaultPages();

    explicit OnboardingController(Completion onComplete, QObject *parent = nullptr);

    [[nodiscard]] QVariantList pages() const;
    [[nodiscard]] int pageCount() const { return static_cast<int>(m_pages.size()); }
    [[nodiscard]] int currentIndex() const { return m_currentIndex; }
    [[nodiscard]] bool isLastPage() const { return m_currentIndex == pageCount() - 1; }
    [[nodiscard]] bool canGoBack() const { return m_currentIndex > 0; }
    [[nodiscard]] bool finishing() const { return m_finishing; }
    [[nodiscard]] QString primaryText() const;

    // Asks the view to move to `index` (it animates, then reports the page it
    // settled on through setCurrentIndex). Ignored while finishing.
    Q_INVOKABLE void goToPage(int index);
    Q_INVOKABLE void next() { goToPage(m_currentIndex + 1); }
    Q_INVOKABLE void back() { goToPage(m_currentIndex - 1); }
    // To the last page; it does not finish.
    Q_INVOKABLE void skip() { goToPage(pageCount() - 1); }
    // "Next", or on the last page the finish.
    Q_INVOKABLE void handlePrimaryAction();
    // The view settled on `index` (after a swipe or an animated move).
    Q_INVOKABLE void setCurrentIndex(int index);

    // The finish flow; public so tests can await it.
    QCoro::Task<> _finishOnboarding();

Q_SIGNALS:
    void currentIndexChanged();
    void finishingChanged();
    void primaryTextChanged();
    // The view animates to `index`.
    void pageRequested(int index);

private:
    void setFinishing(bool finishing);

    Completion m_onComplete;
    QList<OnboardingData> m_pages;
    int m_currentIndex = 0;
    bool m_finishing = false;
};
