#pragma once

#include "models/otpaccount.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The vault's accounts as a read-only list for the views, newest first.
// Not final: Qt 6.4's QML registration derives from every registered type.
class VaultListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the app")
    Q_DISABLE_COPY_MOVE(VaultListModel)

public:
    enum Role { ServiceRole = Qt::UserRole + 1, AccountLabelRole, IssuerRole, IdRole };

    explicit VaultListModel(QObject *parent = nullptr);

    void setAccounts(QList<OTPAccount> accounts);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<OTPAccount> m_accounts;
};
