// Shared fixture of the GUI tests: a main window in a temporary program
// directory, a scripted user and a fake engine that records its requests.
// The window runs the engine on a thread of its own: the fake engine's run
// and its duringRun hook execute there and must not touch widgets.
#pragma once
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <ostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "form3.h"
#include "frontend_ui.h"
#include "pwd_dlg.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Answers the window's questions from queues and records what it was shown.
class ScriptedUi : public FrontendUi {
public:
    // Answers are taken from the front, one per dialog. An empty queue gives a null string, which
    // is also what Qt's own file dialogs return on cancel.
    std::deque<QString> directories;
    std::deque<QString> files;
    // Plays the user in the password dialog and supplies its result. Unless a test replaces it,
    // every password dialog is aborted.
    std::function<int(TPwdDlg&)> password = [](TPwdDlg&) { return int(mrAbort); };
    std::vector<QString> messages;
    // Filled in step with fileDialogDirs: the same index in both describes one dialog.
    std::vector<QString> fileDialogTitles;
    std::vector<QString> fileDialogDirs;
    std::vector<QString> opened;
    std::vector<QString> debugTexts;
    int beeps = 0;
    int passwordDialogs = 0;
    bool openThrows = false;

    QString pickDirectory(QWidget*, const QString&) override { return next(directories); }
    QString pickOpenFile(QWidget*, const QString& title, const QString& dir) override
    {
        fileDialogTitles.push_back(title);
        fileDialogDirs.push_back(dir);
        return next(files);
    }
    // Save dialogs share the queue and the records of open dialogs, so a test has to queue its
    // answers in the order in which both kinds appear.
    QString pickSaveFile(QWidget* parent, const QString& title, const QString& dir) override
    {
        return pickOpenFile(parent, title, dir);
    }
    int runPasswordDialog(TPwdDlg& dialog) override
    {
        ++passwordDialogs;
        // Shown without an event loop of its own, so the script can work the visible widgets and
        // return. The caller gets the script's return value, not the dialog's own result.
        dialog.show();
        const int result = password(dialog);
        dialog.hide();
        return result;
    }
    void showMessage(QWidget*, const QString& text) override { messages.push_back(text); }
    void beep() override { ++beeps; }
    bool openDocument(const QString& path) override
    {
        // Throws before recording, so a failed attempt does not appear in opened.
        if (openThrows) throw std::runtime_error("no handler");
        opened.push_back(path);
        return true;
    }
    void debugOutput(const QString& text) override { debugTexts.push_back(text); }

private:
    static QString next(std::deque<QString>& queue)
    {
        // Calling front() on an empty deque is undefined, hence the check.
        if (queue.empty()) return QString();
        QString value = queue.front();
        queue.pop_front();
        return value;
    }
};

// Holds a run of the fake engine inside engine_run until the test lets it
// go: the test looks at the window while the engine is busy.
class RunGate {
public:
    // Engine side: marks the run as inside the engine and waits for
    // release(); false when the limit passed first.
    bool pass(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        return changed.wait_for(lock, limit, [this] { return released; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool isEntered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entered;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

// One progress report the fake engine sends during a run.
struct FakeProgress {
    std::uint64_t bytesRead;
    std::uint64_t bytesTotal;
    std::string archive;
    std::string member;
};

// Stands in for the engine: records every request and writes the lines it
// is given into the log stream the window set.
struct FakeEngine {
    std::vector<std::string> requests;
    std::vector<std::int32_t> lengths;
    std::vector<std::string> logLines;   // written by the next runs
    std::int32_t returnCode = 0;
    bool throwAfterLog = false;
    bool handleWasCleared = true;
    bool streamWasSet = true;
    std::FILE* stream = nullptr;
    std::vector<std::FILE*> streamHistory;
    int setProgramFileResult = 0;
    int startupResult = 0;
    bool startupThrows = false;
    std::vector<std::string> startupCalls;
    std::vector<std::string> plainMessages;
    std::function<void()> duringRun;  // runs on the engine thread: no widgets
    std::vector<FakeProgress> progress;  // reported through the registered callback
    std::shared_ptr<RunGate> gate;       // when set, each run waits for its release
    std::vector<FakeProgress> progressAfterGate;
    bool gateTimedOut = false;
    ProgressCallback progressCallback = nullptr;
    void* progressUser = nullptr;
    std::thread::id progressThread;      // where the callback was registered
    std::thread::id runThread;           // where engine_run was called
    std::thread::id uiThread = std::this_thread::get_id();
    int progressRegistrations = 0;

    EngineApi api()
    {
        EngineApi a;
        a.run = [this](RunContext** handle, std::int32_t* rc, const char* request, const std::int32_t* length) {
            handleWasCleared = handleWasCleared && *handle == nullptr;
            streamWasSet = streamWasSet && stream != nullptr;
            requests.emplace_back(request);
            lengths.push_back(*length);
            runThread = std::this_thread::get_id();
            *rc = 0;
            if (duringRun) duringRun();
            for (const FakeProgress& p : progress)
                if (progressCallback)
                    progressCallback(RunProgress{p.bytesRead, p.bytesTotal, p.archive.c_str(), p.member.c_str()},
                                     progressUser);
            if (gate && !gate->pass(std::chrono::seconds(10))) gateTimedOut = true;
            for (const FakeProgress& p : progressAfterGate)
                if (progressCallback)
                    progressCallback(RunProgress{p.bytesRead, p.bytesTotal, p.archive.c_str(), p.member.c_str()},
                                     progressUser);
            for (const std::string& line : logLines)
                if (stream) std::fprintf(stream, "%s\n", line.c_str());
            if (stream) std::fflush(stream);
            if (throwAfterLog) throw std::bad_alloc();
            *rc = returnCode;
        };
        a.setLogStream = [this](std::FILE* s) {
            stream = s;
            streamHistory.push_back(s);
        };
        a.setProgramFile = [this](const char* name) {
            startupCalls.push_back(std::string("program ") + name);
            return setProgramFileResult;
        };
        a.startup = [this](const char* name) {
            startupCalls.push_back(std::string("startup ") + name);
            if (startupThrows) throw std::bad_alloc();
            return startupResult;
        };
        a.startupError = [] { return StartupErrorInfo{-1, "ExeName"}; };
        a.errorText = [](std::uint32_t code) { return "text of " + std::to_string(code & 0xFFFFFF); };
        a.setProgress = [this](ProgressCallback callback, void* user) {
            progressCallback = callback;
            progressUser = user;
            if (callback) {
                progressThread = std::this_thread::get_id();
                ++progressRegistrations;
            }
        };
        a.logStartupError = [this](int number, const char* text) {
            plainMessages.push_back(std::to_string(number) + " " + text);
            if (stream) std::fprintf(stream, "startup error %d %s\n", number, text);
        };
        return a;
    }
};

// Lets the event loop run until the window's run (engine thread, log
// loading, outcome) is over; false when it did not end in time.
inline bool wait_for_run(TForm3& form, int milliseconds = 60000)
{
    return QTest::qWaitFor([&form] { return !form.isRunning(); }, milliseconds);
}

// Clicks Start as a user does and waits for the end of the run.
inline bool click_start(TForm3& form)
{
    QTest::mouseClick(form.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    return wait_for_run(form);
}

class GuiTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeEngine engine;
    std::shared_ptr<ScriptedUi> ui = std::make_shared<ScriptedUi>();
    std::unique_ptr<TForm3> form;

    QString programFile() const { return dir.filePath("zolt-gui"); }
    QString iniFile() const { return dir.filePath("zolt-gui.ini"); }
    QString logFile() const { return dir.filePath("zolt-gui.log"); }

    void writeIni(const QByteArray& text)
    {
        QFile file(iniFile());
        // A failed ASSERT leaves only this helper, and the test itself runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Builds and shows the window from the current settings of the fixture. On a second call the
    // new window is created before the old one is destroyed, so call close() first to imitate a
    // restart.
    void open(QStringList arguments = {})
    {
        ASSERT_TRUE(dir.isValid());
        FrontendEnvironment env;
        env.programFile = programFile();
        env.arguments = std::move(arguments);
        env.engine = engine.api();
        env.ui = ui;
        form = std::make_unique<TForm3>(std::move(env));
        form->show();
    }
    void close() { form.reset(); }

    template <typename T = QWidget>
    T* widget(const char* name) const
    {
        T* found = form->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QAction* action(const char* name) const { return widget<QAction>(name); }
    QLineEdit* edit(const char* name) const { return widget<QLineEdit>(name); }
    QListWidget* list() const { return widget<QListWidget>("ListBox1"); }
    QString status() const { return form->statusBar()->currentMessage(); }
    void click(const char* name) { QTest::mouseClick(widget<QAbstractButton>(name), Qt::LeftButton); }
    // Clicks Start and lets the window work until the run is over.
    void start()
    {
        click("Button1");
        EXPECT_TRUE(wait_for_run(*form));
    }
    std::string lastRequest() const { return engine.requests.empty() ? std::string() : engine.requests.back(); }
};

// True when the row lies inside the visible height of the log list (long
// lines may run past its right edge).
inline bool row_in_view(QListWidget* list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    return list->isVisible() && rect.top() >= 0 && rect.bottom() <= list->viewport()->rect().bottom();
}

// Password dialog helpers that work the real widgets.
inline QLineEdit* password_edit(TPwdDlg& dialog) { return dialog.findChild<QLineEdit*>("EdPassword"); }

// Radio buttons are found as group, underscore and index: "RgCode" with 1 looks for RgCode_1.
inline void select_radio(TPwdDlg& dialog, const char* group, int index)
{
    const QString name = QString("%1_%2").arg(group).arg(index);
    QTest::mouseClick(dialog.findChild<QRadioButton*>(name), Qt::LeftButton);
}

inline int press(TPwdDlg& dialog, const char* button)
{
    QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
    // Read after the click, which is expected to have closed the dialog; otherwise this is the
    // result it had before.
    return dialog.result();
}

// Types text key by key; characters without a key of their own arrive as
// key events that carry the character, as from a keyboard layout.
inline void type_text(QWidget* target, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80) QTest::keyClicks(target, QString(c));
        else QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Clears the edit, types text, selects a coding and presses OK.
inline std::function<int(TPwdDlg&)> type_and_ok(QString text, int coding = 0)
{
    // Captures by value, since the function runs later, when the window asks for the password. The
    // coding is chosen before typing, so the text is entered under it.
    return [text, coding](TPwdDlg& dialog) {
        select_radio(dialog, "RgCode", coding);
        password_edit(dialog)->clear();
        type_text(password_edit(dialog), text);
        return press(dialog, "BitBtn2");
    };
}

// Presses BitBtn3 without touching the password text. A negative coding keeps the selection the
// dialog came up with, whereas type_and_ok always selects one.
inline std::function<int(TPwdDlg&)> retry(int coding = -1)
{
    return [coding](TPwdDlg& dialog) {
        if (coding >= 0) select_radio(dialog, "RgCode", coding);
        return press(dialog, "BitBtn3");
    };
}
