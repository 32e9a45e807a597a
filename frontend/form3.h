// The main window: archive, directories and target file, the record-form,
// translation and code-table choices, the log list and the "Start" button.
#pragma once
#include <QMainWindow>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

#include "engine_adapter.h"

class QAction;
class QActionGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSettings;
class QToolButton;
class TPwdDlg;
class FrontendUi;

// What the window gets from its surroundings; the program passes the real
// ones, tests their own.
struct FrontendEnvironment {
    QString programFile;     // full name of the program file
    QStringList arguments;   // command-line arguments after the program name
    EngineApi engine;
    std::shared_ptr<FrontendUi> ui;
};

class TForm3 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 553;
    static constexpr int kClientHeight = 473;
    static constexpr int kStatusHeight = 19;
    // Window heights with and without the log list; the frame around the
    // client area takes the difference between 507 and 473.
    static constexpr int kHeightWithLog = 507;
    static constexpr int kHeightWithoutLog = 257;
    static constexpr int kFrameHeight = kHeightWithLog - kClientHeight;
    static constexpr int kLogHeight = 250;
    static constexpr int kRequestSize = 2048;

    explicit TForm3(FrontendEnvironment environment, QWidget* parent = nullptr);
    ~TForm3() override;

    TPwdDlg& passwordDialog() { return *PwdDlg; }
    const QString& settingsFileName() const { return settingsFile; }
    const QString& logFileName() const { return logFile; }
    const QString& programDirectory() const { return programDir; }
    std::int32_t lastReturnCode() const { return returnCode; }
    // Height of the client area below the menu bar (the VCL's ClientHeight).
    int clientHeight() const;

public slots:
    void ShowParmsExecute();
    void Protokoll1Click();
    void Beenden1Execute();
    void BtnSelectSourceDirClick();
    void BtnSelectTargetDirClick();
    void BtnSelectZoltfileClick();
    void BtnSelectTargetFileClick();
    void Button1Click();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Window construction.
    void buildMenu();
    void buildPanel();
    QLineEdit* buildLabeledEdit(const char* name, const QString& label, int top);
    QToolButton* buildSpeedButton(const char* name, int top, int height);
    QAction* addRadioEntry(QMenu* menu, QActionGroup* group, const char* name, const QString& caption);
    void placeLogList();

    // Start-up and end (FormCreate, FormDestroy).
    void FormCreate();
    void FormDestroy();
    void locateFiles();
    void readSettings(QSettings& settings);
    void writeSettings(QSettings& settings) const;
    void startEngine();

    // One run (Button1Click's steps).
    bool askPassword();
    bool passwordFitsOneByteCharacters();
    QByteArray composeRequest() const;
    std::int32_t callEngine();
    void loadLog();
    void reportOutcome();
    void wipeSecrets();

    FrontendEnvironment env;
    QString programDir;
    QString settingsFile;
    QString logFile;
    QString lastPassword;
    int savedCode = 0;
    int savedKind = 2;
    std::array<char, kRequestSize> requestBuffer{};
    std::int32_t requestLength = 0;
    RunContext* engineHandle = nullptr;
    std::int32_t returnCode = 0;

    TPwdDlg* PwdDlg = nullptr;
    QWidget* Panel1 = nullptr;
    QLineEdit* LblSourceDir = nullptr;
    QLineEdit* LblTargetDir = nullptr;
    QLineEdit* LblZoltfile = nullptr;
    QLineEdit* LblTargetFile = nullptr;
    QLabel* LblRecform = nullptr;
    QLabel* LblTranslate = nullptr;
    QListWidget* ListBox1 = nullptr;
    QAction* text1 = nullptr;
    QAction* fix1 = nullptr;
    QAction* var1 = nullptr;
    QAction* undef1 = nullptr;
    QAction* None1 = nullptr;
    QAction* ea1 = nullptr;
    QAction* ISOCP273 = nullptr;
    QAction* ISOCP37 = nullptr;
    QAction* DIN1 = nullptr;
    QAction* Protokoll1 = nullptr;
};
