/*
 * Serves a flat list of accounts that is replaced as a whole, never edited row by row. Rows keep
 * the order they are given in.
 */
#include "main/vaultlistmodel.h"

VaultListModel::VaultListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void VaultListModel::setAccounts(QList<OTPAccount> accounts)
{
    // The swap must stay between begin and end, since views drop their old indexes and rows around
    // it.
    beginResetModel();
    m_accounts = std::move(accounts);
    endResetModel();
}

int VaultListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_accounts.size());
}

QVariant VaultListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OTPAccount &account = m_accounts.at(index.row());
    switch (role) {
    case ServiceRole:
    case Qt::DisplayRole:
        return account.service;
    case AccountLabelRole:
        // An absent label reaches QML as an empty string, not as undefined.
        return account.accountLabel.value_or(QString());
    case IssuerRole:
        return account.issuer.value_or(QString());
    case IdRole:
        return account.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> VaultListModel::roleNames() const
{
    return {{ServiceRole, "service"}, {AccountLabelRole, "accountLabel"}, {IssuerRole, "issuer"}, {IdRole, "accountId"}};
}
