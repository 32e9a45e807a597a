// The password dialog: the password, its coding for the engine (Ascii,
// Ebcdic, Hex) and a letter-case rule for typing it. It ends with Abort,
// Retry or OK; the "Start" handler reads the result and the fields.
#pragma once
#include <QDialog>

class QAction;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QGroupBox;

// Modal results as the "Start" handler reads them. Closing the dialog
// gives mrCancel.
enum ModalResult { mrCancel = 0, mrOk = 1, mrAbort = 3, mrRetry = 4 };

class TPwdDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 283;
    static constexpr int kClientHeight = 209;
    static constexpr int kStatusHeight = 19;

    explicit TPwdDlg(QWidget* parent = nullptr);
    ~TPwdDlg() override;

    int codeIndex() const;   // RgCode: 0 Ascii, 1 Ebcdic, 2 Hex, -1 none
    int kindIndex() const;   // RgKind: 0 "Nur gross", 1 "Nur klein", 2 "Gemischt"
    void setCodeIndex(int index);
    // Selects a letter case and applies it as a click does.
    void setKindIndex(int index);
    QString password() const;
    // Overwrites the edit's text so the password does not linger.
    void wipePassword();

    // Centres the dialog over its parent window.
    void placeOverParent();

public slots:
    void RgKindClick();
    void Blindeingeben1Click();

private:
    void buildMenu();
    QGroupBox* buildRadioGroup(QWidget* parent, const char* name, const QString& caption,
                               const QStringList& items, QRect place,
                               QList<QRadioButton*>& buttons);
    QPushButton* buildButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                             int standardIcon, int x, int result);


    QMenuBar* MainMenu1 = nullptr;
    QAction* Blindeingeben1 = nullptr;
    QLineEdit* EdPassword = nullptr;
    QList<QRadioButton*> codeButtons;
    QList<QRadioButton*> kindButtons;
    int letterCase = 2;
};
