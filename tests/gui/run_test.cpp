// The "Start" button: password choice, the request sent to the engine, the
// log list, the status text and what follows a run.
#include <QFileInfo>
#include <QCursor>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <sys/prctl.h>

#include "gui_harness.h"

namespace {

// A file that cannot be opened reads as an empty array, so a caller cannot tell it from an empty
// file.
QByteArray read_file(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<std::string> numbered_lines(int count)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

}  // namespace

class RunTest : public GuiTest {
protected:
    // Each test starts from an open form with just these two names filled in. They appear in the
    // request as zoltf= and zolto=.
    void SetUp() override
    {
        open();
        edit("LblZoltfile")->setText("/in/a.zolt");
        edit("LblTargetFile")->setText("/out/a.txt");
    }
    std::string tableDir() const { return form->programDirectory().toStdString(); }
    // The menu "Einstellungen", which holds the record-form entries.
    bool settingsMenuEnabled() const
    {
        // The menu is found as the parent of its entry Outrecform1. If that parent is no QMenu,
        // the cast gives null and the menu counts as disabled; a test that also expects it enabled
        // would notice.
        auto* settings = qobject_cast<QMenu*>(widget<QMenu>("Outrecform1")->parentWidget());
        return settings && settings->menuAction()->isEnabled();
    }
};

// An old status text and an old list line are planted first, so the checks show that both are
// cleared although no run follows. The empty stream history shows that the engine was not even
// given a log stream.
TEST_F(RunTest, AbortOrClosingTheDialogStartsNothing)
{
    for (int result : {int(mrAbort), int(mrCancel)}) {
        form->statusBar()->showMessage("old");
        list()->addItem("old line");
        // One script covers both ways out: the button BitBtn1 for mrAbort and reject() for closing
        // the dialog. The result is captured by value because the script runs later, inside
        // start().
        ui->password = [result](TPwdDlg& dialog) {
            if (result == mrAbort) return press(dialog, "BitBtn1");
            dialog.reject();
            return dialog.result();
        };
        start();
        EXPECT_TRUE(engine.requests.empty());
        EXPECT_EQ(list()->count(), 0);
        EXPECT_EQ(status(), "");
        EXPECT_TRUE(engine.streamHistory.empty());
    }
    // Without this count the test would also pass if the dialog had never been shown.
    EXPECT_EQ(ui->passwordDialogs, 2);
}

TEST_F(RunTest, RequestIsComposedFromFieldsAndMenus)
{
    struct Case {
        const char* recform;
        const char* translate;
        const char* table;
        std::string expectedMiddle;  // between the archive and ",zolto="
    };
    const std::string tables = tableDir();
    // With None1 both the translate and the codetable piece disappear, whichever table is checked.
    // With ea1 and DIN1 the translate piece stays but no codetable follows. The record form is
    // sent in each case.
    const Case cases[] = {
        {"text1", "ea1", "ISOCP273", ",orecf=text,translate=e/a,codetable=" + tables + "/ISO8859CP273.tab"},
        {"fix1", "ea1", "ISOCP37", ",orecf=fix,translate=e/a,codetable=" + tables + "/ISO8859CP37.tab"},
        {"var1", "ea1", "DIN1", ",orecf=var,translate=e/a"},
        {"undef1", "None1", "ISOCP273", ",orecf=undef"},
        {"text1", "None1", "ISOCP37", ",orecf=text"},
        {"text1", "None1", "DIN1", ",orecf=text"},
    };
    ui->password = retry();
    // The same form serves all the cases and its menu choices carry over from run to run, so each
    // case sets all three menus.
    for (const Case& c : cases) {
        action(c.recform)->setChecked(true);
        action(c.translate)->setChecked(true);
        action(c.table)->setChecked(true);
        start();
        EXPECT_EQ(lastRequest(), "deco,zoltf=/in/a.zolt" + c.expectedMiddle + ",zolto=/out/a.txt");
        // The engine receives the length as a separate argument; it has to be the number of bytes
        // in the request, with no terminating zero counted.
        EXPECT_EQ(engine.lengths.back(), static_cast<std::int32_t>(lastRequest().size()));
    }
    EXPECT_TRUE(engine.handleWasCleared);
    EXPECT_TRUE(engine.streamWasSet);
}

// The two directories carry an upper-case "DIR" that the names from SetUp do not contain, and
// find() is case-sensitive, so neither of those names can cause a hit.
TEST_F(RunTest, SourceAndTargetDirectoriesTakeNoPart)
{
    edit("LblSourceDir")->setText("/SOURCEDIR");
    edit("LblTargetDir")->setText("/TARGETDIR");
    ui->password = retry();
    start();
    EXPECT_EQ(lastRequest().find("DIR"), std::string::npos) << lastRequest();
}

// The steps depend on each other: OK stores a password, a retry reuses the stored one, and the
// coding index of the current dialog picks the keyword, 0 for pas, 1 for pae and 2 for pax. The
// order must therefore stay as it is.
TEST_F(RunTest, PasswordPieceFollowsOkRetryAndCoding)
{
    const std::string base = "deco,zoltf=/in/a.zolt,orecf=text,zolto=/out/a.txt";
    // This keeps the translate and codetable pieces out, so the base request is a fixed string
    // that does not depend on the program directory.
    action("None1")->setChecked(true);

    ui->password = retry();  // before any OK: no password piece
    start();
    EXPECT_EQ(lastRequest(), base);

    ui->password = type_and_ok("Geheim", 0);
    start();
    EXPECT_EQ(lastRequest(), base + ",pas=Geheim");

    ui->password = retry();  // same password again
    start();
    EXPECT_EQ(lastRequest(), base + ",pas=Geheim");

    ui->password = retry(1);
    start();
    EXPECT_EQ(lastRequest(), base + ",pae=Geheim");

    ui->password = retry(2);  // entered as ASCII, now sent as hexadecimal
    start();
    EXPECT_EQ(lastRequest(), base + ",pax=Geheim");

    ui->password = type_and_ok("", 0);  // OK with an empty field clears it
    start();
    EXPECT_EQ(lastRequest(), base);
    // A retry after the empty OK must not bring "Geheim" back.
    ui->password = retry();
    start();
    EXPECT_EQ(lastRequest(), base);
}

// The digits mix upper and lower case, so a conversion to one case would show.
TEST_F(RunTest, HexPasswordIsSentUnchanged)
{
    ui->password = type_and_ok("0a1B2c3D", 2);
    start();
    const std::string request = lastRequest();
    // The tail is 13 characters long: 5 for ",pax=" and 8 digits. A shorter request would make the
    // subtraction below wrap around and substr() throw.
    ASSERT_GE(request.size(), 13u);
    EXPECT_EQ(request.substr(request.size() - 13), ",pax=0a1B2c3D");
}

// The first dialog changes both selections and is left by BitBtn3; the second one only reads them
// and aborts. The start value -1 would remain if the second script were not called.
TEST_F(RunTest, DialogSelectionsAreKeptForTheNextRun)
{
    ui->password = [](TPwdDlg& dialog) {
        select_radio(dialog, "RgCode", 1);
        select_radio(dialog, "RgKind", 0);
        return press(dialog, "BitBtn3");
    };
    start();
    int code = -1, kind = -1;
    ui->password = [&](TPwdDlg& dialog) {
        code = dialog.codeIndex();
        kind = dialog.kindIndex();
        return press(dialog, "BitBtn1");
    };
    start();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(kind, 0);
}

TEST_F(RunTest, OverlongRequestIsRefused)
{
    // The archive name alone fills kRequestSize characters, so with the keywords around it the
    // request must be longer than that. The engine must not be called with a shortened one.
    edit("LblZoltfile")->setText(QString(TForm3::kRequestSize, 'x'));
    ui->password = retry();
    start();
    EXPECT_TRUE(engine.requests.empty());
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_TRUE(ui->messages[0].startsWith("Auftrag zu lang"));
}

// The three runs bring the log to 5, 20 and 60 lines: first a list that needs no scrolling, then
// two that must scroll to their end.
TEST_F(RunTest, LogListShowsTheLastLines)
{
    ui->password = retry();
    engine.logLines = numbered_lines(5);
    start();
    ASSERT_EQ(list()->count(), 5);
    EXPECT_EQ(list()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(list()->item(0)->text(), "line 1");

    // The log accumulates: each run appends, the list shows the whole file.
    engine.logLines = numbered_lines(15);
    start();
    ASSERT_EQ(list()->count(), 20);
    EXPECT_EQ(list()->item(5)->text(), "line 1");
    EXPECT_EQ(list()->item(19)->text(), "line 15");
    // Top line index 20 - 8 = 12, as far as the list can scroll; the last
    // eight lines (13 to 20) are in view.
    const int maxTop = list()->verticalScrollBar()->maximum();
    // If the list could not scroll at all, the minimum in the next check would be 0 and prove
    // nothing.
    EXPECT_GT(maxTop, 0);
    EXPECT_EQ(list()->verticalScrollBar()->value(), std::min(12, maxTop));
    const QRect view = list()->viewport()->rect();
    for (int row = 12; row < 20; ++row)
        EXPECT_TRUE(view.contains(list()->visualItemRect(list()->item(row)))) << row;

    engine.logLines = numbered_lines(40);
    start();
    ASSERT_EQ(list()->count(), 60);
    // For 60 lines the wanted top line is 60 - 8 = 52. The scroll value is used as a row number
    // below, so the test relies on the list scrolling by whole items.
    const int top = list()->verticalScrollBar()->value();
    EXPECT_EQ(top, std::min(52, list()->verticalScrollBar()->maximum()));
    // The row above the top one must be entirely out of view, which shows that the scroll position
    // really is the first visible row.
    EXPECT_FALSE(view.intersects(list()->visualItemRect(list()->item(top - 1))));
    for (int row = 52; row < 60; ++row)
        EXPECT_TRUE(view.contains(list()->visualItemRect(list()->item(row)))) << row;
}

// The engine is handed the stream before the run and a null pointer afterwards, in that order. The
// line must be in the file as soon as start() returns.
TEST_F(RunTest, LogStreamIsOpenedForTheRunAndClearedAfter)
{
    ui->password = retry();
    engine.logLines = {"one"};
    start();
    ASSERT_EQ(engine.streamHistory.size(), 2u);
    EXPECT_NE(engine.streamHistory[0], nullptr);
    EXPECT_EQ(engine.streamHistory[1], nullptr);
    EXPECT_EQ(read_file(logFile()), "one\n");
}

TEST_F(RunTest, WhileTheEngineRunsTheWindowAnswersAndTheSettingsAreLocked)
{
    // The gate holds the engine inside its run and has to be in place before the click.
    engine.gate = std::make_shared<RunGate>();
    action("fix1")->setChecked(true);
    ui->password = retry();
    // The timer lets the engine go; it can fire only while the window's
    // thread is free during the run.
    int ticksInRun = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Ticks before the engine has entered the gate are not counted. The third counted tick
        // opens the gate, so the run depends on the event loop turning during it.
        if (!engine.gate->isEntered()) return;
        ++ticksInRun;
        if (ticksInRun == 3) engine.gate->release();
    });
    timer.start(5);
    // A plain click is used instead of start(), because the test needs control back while the run
    // is still going on.
    click("Button1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.gate->isEntered(); }, 10000));

    // From here to wait_for_run() nothing turns the event loop, so the timer cannot fire between
    // these checks and the window keeps its running state.
    EXPECT_TRUE(form->isRunning());
    EXPECT_EQ(status(), QString::fromUtf8("ZOLT läuft"));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // The same names are checked again after the run, so a control that stays locked is found as
    // well.
    const char* locked[] = {"Button1", "LblSourceDir", "LblTargetDir", "LblZoltfile", "LblTargetFile",
                            "EdRecsize", "BtnSelectSourceDir", "BtnSelectTargetDir", "BtnSelectZoltfile",
                            "BtnSelectTargetFile"};
    for (const char* name : locked) EXPECT_FALSE(widget(name)->isEnabled()) << name;
    EXPECT_FALSE(settingsMenuEnabled());

    ASSERT_TRUE(wait_for_run(*form));
    EXPECT_FALSE(engine.gateTimedOut) << "the window did not process events during the run";
    EXPECT_GE(ticksInRun, 3);
    EXPECT_NE(engine.runThread, engine.uiThread);
    EXPECT_EQ(status(), "ZOLT erfolgreich beendet");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (const char* name : locked) EXPECT_TRUE(widget(name)->isEnabled()) << name;
    EXPECT_TRUE(settingsMenuEnabled());
}

// Triggering Protokoll1 first hides the log; a successful run must leave it hidden. The second run
// makes opening the target fail, and its single message also shows that the first run reported
// nothing.
TEST_F(RunTest, SuccessOpensTheTargetFile)
{
    action("Protokoll1")->trigger();
    ui->password = retry();
    start();
    EXPECT_EQ(status(), "ZOLT erfolgreich beendet");
    EXPECT_EQ(ui->opened, std::vector<QString>{"/out/a.txt"});
    EXPECT_FALSE(action("Protokoll1")->isChecked());
    EXPECT_EQ(list()->height(), 0);
    EXPECT_EQ(form->lastReturnCode(), 0);

    ui->openThrows = true;
    start();
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0], "/out/a.txt\nkonnte nicht gestarttet werden!");
}

// The log is hidden beforehand, so the failure itself has to bring back the list, the menu check
// mark and the full window height.
TEST_F(RunTest, FailedRunShowsCodeAndLog)
{
    action("Protokoll1")->trigger();
    ASSERT_EQ(list()->height(), 0);
    ui->password = retry();
    engine.logLines = {"*ERROR* 0xA0000027"};
    // The cast makes this code negative, and the status shows it in hexadecimal. Its last two
    // digits, 0x27, are the 39 in the parentheses.
    engine.returnCode = static_cast<std::int32_t>(0xA0000027u);
    start();
    EXPECT_EQ(status(), "ZOLT mit Fehler beendet: 0xA0000027 (39: text of 39)");
    EXPECT_TRUE(action("Protokoll1")->isChecked());
    EXPECT_EQ(list()->height(), TForm3::kLogHeight);
    EXPECT_TRUE(list()->isVisible());
    EXPECT_EQ(form->clientHeight(), TForm3::kClientHeight);
    ASSERT_EQ(list()->count(), 1);
    EXPECT_EQ(list()->item(0)->text(), "*ERROR* 0xA0000027");
    EXPECT_TRUE(ui->opened.empty());

    // A small positive code is shown in plain decimal, with no text after it.
    engine.returnCode = 31;
    start();
    EXPECT_EQ(status(), "ZOLT mit Fehler beendet: 31");
}

// An exception must end like a failed run: the lines written before it still reach the list, the
// stream is cleared, and the target is not opened.
TEST_F(RunTest, ExceptionInsideTheEngineGivesMinusFive)
{
    ui->password = retry();
    engine.logLines = {"before the fault"};
    engine.throwAfterLog = true;
    start();
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0], "ZOLT caused exception");
    EXPECT_EQ(form->lastReturnCode(), -5);
    EXPECT_EQ(status(), "ZOLT mit Fehler beendet: -5");
    ASSERT_EQ(list()->count(), 1);
    EXPECT_EQ(list()->item(0)->text(), "before the fault");
    EXPECT_EQ(engine.streamHistory.back(), nullptr);
    EXPECT_TRUE(ui->opened.empty());
}

TEST_F(RunTest, UnopenableLogFileStartsNothing)
{
    // The log file name comes from the settings, so the form opened by SetUp is closed and a new
    // one is opened after they are written.
    close();
    writeIni("[Protokoll1]\nDatei=/nonexistent-dir/zolt.log\n");
    open();
    ui->password = retry();
    start();
    EXPECT_TRUE(engine.requests.empty());
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_TRUE(ui->messages[0].contains("/nonexistent-dir/zolt.log"));
    EXPECT_EQ(status(), "");
}

TEST_F(RunTest, PasswordStaysOutOfSettingsLogAndScreen)
{
    ui->password = type_and_ok("Sesam123", 0);
    engine.logLines = {"a line"};
    start();
    // This shows that the password really was in use; otherwise its absence elsewhere would mean
    // nothing.
    EXPECT_NE(lastRequest().find(",pas=Sesam123"), std::string::npos);
    EXPECT_EQ(password_edit(form->passwordDialog())->displayText(), "********");
    // The form is closed before the files are read, so that anything written on closing is
    // examined too.
    close();
    EXPECT_FALSE(read_file(iniFile()).contains("Sesam123"));
    EXPECT_FALSE(read_file(logFile()).contains("Sesam123"));
}

TEST_F(RunTest, TheWindowIsNotDumpableOnceAPasswordCanBeTyped)
{
    // The flag belongs to the whole process and may be 0 from an earlier test, so it is set to 1
    // first and restored at the end.
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    int whileTyping = -1;
    ui->password = [&whileTyping](TPwdDlg& dialog) {
        whileTyping = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        return type_and_ok("Sesam123")(dialog);
    };
    start();
    EXPECT_EQ(whileTyping, 0);
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);  // the password is kept for the next run
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

// The same letter takes two bytes, C3 BC, in the name and one byte, FC, in the password. The
// escapes in the expected string end where they should because the letters after them, l and s,
// are not hexadecimal digits.
TEST_F(RunTest, NamesAreSentAsUtf8AndPasswordsAsLatin1)
{
    edit("LblZoltfile")->setText(QString::fromUtf8("/in/Müller.zolt"));
    action("None1")->setChecked(true);
    ui->password = type_and_ok(QString::fromUtf8("Schlüssel"), 1);
    start();
    EXPECT_EQ(lastRequest(), "deco,zoltf=/in/M\xC3\xBCller.zolt,orecf=text,zolto=/out/a.txt,pae=Schl\xFCssel");
}

// The euro sign has no place in ISO 8859-1. The run is refused with a message; no substitute
// character is sent.
TEST_F(RunTest, PasswordOutsideLatin1IsNotSent)
{
    ui->password = type_and_ok(QString::fromUtf8("€uro"), 0);
    start();
    EXPECT_TRUE(engine.requests.empty());
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_TRUE(ui->messages[0].contains("ISO 8859-1"));
}

// The tables are looked for in share/zolt beside the bin directory of the program. No menu is
// touched, so the table named here is the one the form selects at the start.
TEST(CodeTablePlace, InstalledProgramFindsTablesInTheSharedDataDirectory)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("bin")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("share/zolt")));
    // An empty file is enough, since the fake engine receives only the path.
    QFile table(root.filePath("share/zolt/ISO8859CP273.tab"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.close();
    // The engine is declared before the form and so is destroyed after it, which keeps it alive
    // for as long as the form may call it.
    FakeEngine engine;
    auto ui = std::make_shared<ScriptedUi>();
    ui->password = retry();
    FrontendEnvironment env;
    env.programFile = root.filePath("bin/zolt-gui");
    env.engine = engine.api();
    env.ui = ui;
    TForm3 form(std::move(env));
    ASSERT_TRUE(click_start(form));
    ASSERT_EQ(engine.requests.size(), 1u);
    const std::string expected = ",codetable=" + root.filePath("share/zolt/ISO8859CP273.tab").toStdString();
    EXPECT_NE(engine.requests[0].find(expected), std::string::npos) << engine.requests[0];
}
