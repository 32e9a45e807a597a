/*
 * Carries out the front end's user interaction with Qt's stock dialogs and desktop services. The
 * methods keep no state and hand Qt's result straight back, so a cancelled picker yields an empty
 * string. The pickers, the message box and the password dialog return only once the user has
 * closed them.
 */
#include "frontend_ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <cstdio>

#include "pwd_dlg.h"

QString FrontendUi::pickDirectory(QWidget* parent, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, QString(), start);
}

QString FrontendUi::pickOpenFile(QWidget* parent, const QString& title, const QString& dir)
{
    return QFileDialog::getOpenFileName(parent, title, dir);
}

QString FrontendUi::pickSaveFile(QWidget* parent, const QString& title, const QString& dir)
{
    return QFileDialog::getSaveFileName(parent, title, dir);
}

int FrontendUi::runPasswordDialog(TPwdDlg& dialog)
{
    return dialog.exec();
}

void FrontendUi::showMessage(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

void FrontendUi::beep()
{
    QApplication::beep();
}

bool FrontendUi::openDocument(const QString& path)
{
    // A relative path is resolved against the current directory first, because the file URL needs
    // a full path.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void FrontendUi::debugOutput(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
