// The main window: archive, directories and target file, the record-form,
// record-size, translation and code-table choices, the log list, the
// "Start" button and the progress of a run. The engine runs on a thread of
// its own; the window stays usable, with Start and the settings disabled
// until the run and the loading of its log are done.
#pragma once
#include <QMainWindow>
#include <QList>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

#include "engine_adapter.h"

class QAction;
class QMimeData;
class QActionGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QListWidget;
class QMenu;
class QPushButton;
class QSettings;
class QToolButton;
class TPwdDlg;
class FrontendUi;
class EngineRunner;
class LogLoader;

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
    // True from the start of a run until its outcome is shown.
    bool isRunning() const { return running; }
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

signals:
    // A run has ended and its log and outcome are shown.
    void runFinished();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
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
    void buildRunRow();
    QList<QWidget*> settingsWidgets() const;

    // Start-up and end (FormCreate, FormDestroy).
    void FormCreate();
    void FormDestroy();
    void locateFiles();
    void readSettings(QSettings& settings);
    void writeSettings(QSettings& settings) const;
    void startEngine();

    // One run (Button1Click's steps): up to the engine's start in the
    // window's thread, then engineFinished and logLoaded when the engine
    // thread and the log loading are done.
    bool askPassword();
    bool passwordFitsOneByteCharacters();
    QByteArray composeRequest() const;
    void setRunning(bool on);
    void showProgress(quint64 bytesRead, quint64 bytesTotal, const QByteArray& archive, const QByteArray& member);
    void engineFinished();
    void logLoaded();
    void scrollLogToTail();
    QString outcomeText() const;
    void reportOutcome();
    void wipeSecrets();
    static QString droppedArchive(const QMimeData* data);

    FrontendEnvironment env;
    QString programDir;
    QString settingsFile;
    QString logFile;
    QString lastPassword;
    int savedCode = 0;
    int savedKind = 2;
    std::array<char, kRequestSize> requestBuffer{};
    std::int32_t requestLength = 0;
    std::int32_t returnCode = 0;
    bool running = false;
    std::FILE* runLog = nullptr;
    EngineRunner* runner = nullptr;
    LogLoader* logLoader = nullptr;

    TPwdDlg* PwdDlg = nullptr;
    QWidget* Panel1 = nullptr;
    QLineEdit* LblSourceDir = nullptr;
    QLineEdit* LblTargetDir = nullptr;
    QLineEdit* LblZoltfile = nullptr;
    QLineEdit* LblTargetFile = nullptr;
    QLineEdit* EdRecsize = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QList<QWidget*> speedButtons;
    QPushButton* Button1 = nullptr;
    QMenu* settingsMenu = nullptr;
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
