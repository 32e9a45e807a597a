// Shared fixture of the GUI tests: a main window in a temporary program
// directory, a scripted user and a fake engine that records its requests.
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
#include <cstdio>
#include <deque>
#include <functional>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <string>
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

// Stands in for the engine: records every request and writes the lines it
// is given into the log stream the window set.
struct FakeEngine {
    std::vector<std::string> requests;
    std::vector<std::int32_t> lengths;
    // Not used up by a run: the same lines are written again each time until the test changes
    // them.
    std::vector<std::string> logLines;   // written by the next runs
    std::int32_t returnCode = 0;
    bool throwAfterLog = false;
    // Like streamWasSet, this starts true and stays false after the first violation, so one check
    // covers all runs. It also holds when nothing ran, so check requests as well.
    bool handleWasCleared = true;
    bool streamWasSet = true;
    std::FILE* stream = nullptr;
    std::vector<std::FILE*> streamHistory;
    int setProgramFileResult = 0;
    int startupResult = 0;
    bool startupThrows = false;
    std::vector<std::string> startupCalls;
    std::vector<std::string> plainMessages;
    std::function<void()> duringRun;  // looks at the window while the engine runs

    // The callbacks capture this, so the engine must stay at its address and outlive every window
    // that holds the returned table.
    EngineApi api()
    {
        EngineApi a;
        a.run = [this](RunContext** handle, std::int32_t* rc, const char* request, const std::int32_t* length) {
            handleWasCleared = handleWasCleared && *handle == nullptr;
            streamWasSet = streamWasSet && stream != nullptr;
            requests.emplace_back(request);
            lengths.push_back(*length);
            *rc = 0;
            // Called after the request is recorded but before this run writes a log line, so the
            // window is seen in its running state.
            if (duringRun) duringRun();
            for (const std::string& line : logLines)
                if (stream) std::fprintf(stream, "%s\n", line.c_str());
            // Pushes the lines out of the stdio buffer, so a reader of the log file finds them
            // even when the next line throws. After such a throw the return code is still 0.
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
            // Program file and startup calls go into one list, which keeps their relative order.
            // The entry is made before a possible throw.
            startupCalls.push_back(std::string("startup ") + name);
            if (startupThrows) throw std::bad_alloc();
            return startupResult;
        };
        a.startupError = [] { return StartupErrorInfo{-1, "ExeName"}; };
        // The message is recorded even when no log stream is set; only the copy in the log depends
        // on the stream.
        a.messagePlain = [this](int number, const char* text) {
            plainMessages.push_back(std::to_string(number) + " " + text);
            if (stream) std::fprintf(stream, "startup error %d %s\n", number, text);
        };
        return a;
    }
};

// Members are destroyed in reverse order, so the window goes first, then the scripted user, the
// engine it calls and last the directory with its files. Keep form declared last.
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

    // Searches the window's children at all depths by object name and type. A missing one fails
    // the test but still returns null, which callers such as click pass on unchecked.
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
    // QTest delivers press and release before returning, so directly connected handlers have run
    // by then. A disabled button does not react.
    void click(const char* name) { QTest::mouseClick(widget<QAbstractButton>(name), Qt::LeftButton); }
    void start() { click("Button1"); }
    std::string lastRequest() const { return engine.requests.empty() ? std::string() : engine.requests.back(); }
};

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
