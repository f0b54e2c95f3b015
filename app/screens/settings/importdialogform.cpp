/*
 * Runs the two waiting steps of an import dialog, picking a file and importing it, as coroutines
 * with a busy flag for each, and announces the flags through changed(). After each wait a QPointer
 * tells whether the form still exists before a member is touched.
 */
#include "screens/settings/importdialogform.h"

#include <QPointer>

ImportDialogForm::ImportDialogForm(FilePicker &files, Importer import, QObject *parent)
    : QObject(parent)
    , m_files(files)
    , m_import(std::move(import))
{
}

void ImportDialogForm::chooseFile()
{
    if (!canChoose())
        return;
    // The task starts at once, so m_picking is set before this returns and a second tap fails
    // canChoose().
    QCoro::connect(chooseFileFlow(), this, [] {});
}

void ImportDialogForm::startImport()
{
    if (!canImport())
        return;
    QCoro::connect(importFlow(), this, [] {});
}

QCoro::Task<std::optional<QString>> ImportDialogForm::pick(FilePickRequest request)
{
    QPointer<ImportDialogForm> self(this);
    m_picking = true;
    m_error.clear();
    Q_EMIT changed();
    std::optional<QString> picked = co_await m_files.pickFile(std::move(request));
    if (!self || !m_open)
        co_return std::nullopt;
    if (!picked) {
        // The earlier file, its entries and its line stay.
        m_picking = false;
        Q_EMIT changed();
    }
    // With a file chosen m_picking is still set; the calling flow clears it.
    co_return picked;
}

QCoro::Task<> ImportDialogForm::importFlow()
{
    QPointer<ImportDialogForm> self(this);
    m_importing = true;
    m_error.clear();
    Q_EMIT changed();
    co_await m_import(this);
    if (!self)
        co_return;
    m_importing = false;
    Q_EMIT changed();
}

void ImportDialogForm::close()
{
    // Cleared before the signal, so its slots already see isOpen() as false.
    m_open = false;
    Q_EMIT closeRequested();
}
