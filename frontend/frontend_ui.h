// Blocking user interaction of the front end (file and directory pickers,
// message boxes, the modal password dialog, the desktop's "open" action),
// gathered in one class so tests can answer in place of a user.
#pragma once
#include <QString>

class QWidget;
class TPwdDlg;

class FrontendUi {
public:
    virtual ~FrontendUi() = default;

    // Directory picker (may create directories); empty when cancelled.
    virtual QString pickDirectory(QWidget* parent, const QString& start);
    // Open / save dialogs with a title and a start directory; empty when cancelled.
    virtual QString pickOpenFile(QWidget* parent, const QString& title, const QString& dir);
    virtual QString pickSaveFile(QWidget* parent, const QString& title, const QString& dir);
    // Shows the password dialog modally and returns its modal result.
    virtual int runPasswordDialog(TPwdDlg& dialog);
    virtual void showMessage(QWidget* parent, const QString& text);
    virtual void beep();
    // Opens a file with the desktop's default application. May throw.
    virtual bool openDocument(const QString& path);
    // Text for the developer (the system's debugger output): standard error.
    virtual void debugOutput(const QString& text);
};
