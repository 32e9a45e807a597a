// Main window: initial state, settings file, command line, engine start-up,
// the log list's size and the file and directory pickers.
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusTipEvent>

#include "gui_harness.h"

namespace {

// Each test builds a real TForm3 over a scripted user and a fake engine, works its child widgets
// by object name and checks widgets, settings file or recorded calls. The window reads its
// settings while opening and saves them on destruction, so a test writes the ini file before
// open() and calls close() before it inspects what was saved. The fixture, with its temporary
// program directory, is new for each test. The helper here returns a file's bytes, and an empty
// array when the file cannot be opened.
QByteArray read_file(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(GuiTest, WithoutSettingsFileTheWindowShowsItsInitialValues)
{
    open();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("ZOLT® Dekompression Version 4"));
    EXPECT_TRUE(action("text1")->isChecked());
    EXPECT_TRUE(action("ea1")->isChecked());
    EXPECT_TRUE(action("ISOCP273")->isChecked());
    EXPECT_TRUE(action("Protokoll1")->isChecked());
    EXPECT_EQ(edit("LblZoltfile")->text(), "ZOLTFILE");
    EXPECT_EQ(widget<QLabel>("LblRecform")->text(), "text");
    EXPECT_EQ(widget<QLabel>("LblTranslate")->text(), "e/a");
    EXPECT_EQ(list()->height(), TForm3::kLogHeight);
    EXPECT_TRUE(list()->isVisible());
    EXPECT_EQ(form->clientHeight(), TForm3::kClientHeight);
    EXPECT_EQ(form->width(), TForm3::kClientWidth);
    EXPECT_TRUE(ui->messages.empty());
    // The default log file is created empty beside the program.
    EXPECT_TRUE(QFileInfo(logFile()).exists());
    EXPECT_EQ(QFileInfo(logFile()).size(), 0);
}

// Geometry is relative to the parent widget, so the status bar's top is first reduced by the
// central widget's y to compare it with the list. QRect::bottom() is the last row inside the
// rectangle, so bottom + 2 means one free row between the log list and the status bar.
TEST_F(GuiTest, ComponentsSitWhereTheFormPlacesThem)
{
    open();
    // The rectangles are x, y, width, height: {16, 24, 361, 21} covers columns 16 to 376, which
    // leaves 15 free columns before the button at 392.
    struct Place { const char* name; QRect rect; };
    const Place places[] = {
        {"LblSourceDir", {16, 24, 361, 21}},        {"LblTargetDir", {16, 64, 361, 21}},
        {"LblZoltfile", {16, 104, 361, 21}},        {"LblTargetFile", {16, 144, 361, 21}},
        {"BtnSelectSourceDir", {392, 24, 23, 22}},  {"BtnSelectTargetDir", {392, 64, 23, 22}},
        {"BtnSelectZoltfile", {392, 104, 23, 22}},  {"BtnSelectTargetFile", {392, 144, 23, 25}},
        {"Image1", {429, 14, 110, 68}},             {"GroupBox1", {429, 88, 110, 50}},
        {"Button1", {429, 144, 110, 25}},
        // Below the file fields: the record size for "fix" and the run's progress.
        {"EdRecsize", {76, 177, 60, 21}},           {"ProgressBar1", {152, 177, 387, 21}},
    };
    for (const Place& place : places) EXPECT_EQ(widget(place.name)->geometry(), place.rect) << place.name;
    const QStringList captions = {"Quellverzeichnis", "Zielverzeichnis", "ZOLTFILE", "Zieldatei"};
    const char* labels[] = {"LblSourceDirLabel", "LblTargetDirLabel", "LblZoltfileLabel", "LblTargetFileLabel"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(widget<QLabel>(labels[i])->text(), captions[i]);
    EXPECT_EQ(widget<QGroupBox>("GroupBox1")->title(), "Einstellungen");
    EXPECT_EQ(widget<QPushButton>("Button1")->text(), "Start");
    EXPECT_FALSE(widget<QLabel>("Image1")->pixmap().isNull());
    // Log list at the bottom of the panel, status bar below it.
    EXPECT_EQ(list()->geometry().bottom() + 2, form->statusBar()->geometry().top() - form->centralWidget()->y());
    EXPECT_EQ(form->statusBar()->height(), TForm3::kStatusHeight);
    EXPECT_EQ(list()->font().family(), "Courier New");
    EXPECT_EQ(form->font().family(), "Tahoma");
    // Menus and their captions.
    EXPECT_EQ(widget<QMenu>("Outrecform1")->title(), "&Outrecform");
    EXPECT_EQ(widget<QMenu>("ranslate1")->title(), "&Translate");
    EXPECT_EQ(widget<QMenu>("CodeTable1")->title(), "CodeTable");
    EXPECT_EQ(action("DIN1")->text(), "&DIN (ZOLT WINDWS Standard)");
    EXPECT_EQ(action("Beenden2")->text(), "&Beenden");
}

TEST_F(GuiTest, SettingsAreReadIntoTheWindow)
{
    writeIni("[LblSourceDir]\nText=/src\n[LblTargetDir]\nText=/dst\n[LblZoltfile]\nText=/src/a.zolt\n"
             "[LblTargetFile]\nText=/dst/a.txt\n[RgCode]\nItemIndex=2\n[RgRgKid]\nItemIndex=1\n"
             "[Translate]\nItemIndex=0\n[CodeTable]\nItemIndex=1\n");
    open();
    EXPECT_EQ(edit("LblSourceDir")->text(), "/src");
    EXPECT_EQ(edit("LblTargetDir")->text(), "/dst");
    EXPECT_EQ(edit("LblZoltfile")->text(), "/src/a.zolt");
    EXPECT_EQ(edit("LblTargetFile")->text(), "/dst/a.txt");
    EXPECT_TRUE(action("None1")->isChecked());
    EXPECT_TRUE(action("ISOCP37")->isChecked());
    EXPECT_EQ(widget<QLabel>("LblTranslate")->text(), "");
    // The saved coding and letter case preset the password dialog.
    int code = -1, kind = -1;
    // The hook runs inside start() while the dialog is up. Both indexes begin at -1, so the checks
    // below fail if the dialog never appeared.
    ui->password = [&](TPwdDlg& dialog) {
        code = dialog.codeIndex();
        kind = dialog.kindIndex();
        return int(mrAbort);
    };
    start();
    EXPECT_EQ(code, 2);
    EXPECT_EQ(kind, 1);
}

// Table of saved indexes and the menu entry each must leave checked. A code table index outside 0
// to 2, such as 7 or -1, falls back to ISOCP273.
TEST_F(GuiTest, CodeTableAndTranslateIndexRules)
{
    struct Case { const char* ini; const char* checked; };
    const Case cases[] = {
        {"[CodeTable]\nItemIndex=0\n", "ISOCP273"}, {"[CodeTable]\nItemIndex=1\n", "ISOCP37"},
        {"[CodeTable]\nItemIndex=2\n", "DIN1"},     {"[CodeTable]\nItemIndex=7\n", "ISOCP273"},
        {"[CodeTable]\nItemIndex=-1\n", "ISOCP273"},
        {"[CodeTable]\nItemIndex=2\n[Translate]\nItemIndex=0\n", "None1"},
        {"[Translate]\nItemIndex=1\n", "ea1"},
        {"[Translate]\nItemIndex=0\n", "None1"},
    };
    for (const Case& c : cases) {
        // writeIni truncates the file, so nothing the previous window saved carries over into this
        // case.
        writeIni(QByteArray(c.ini));
        open();
        EXPECT_TRUE(action(c.checked)->isChecked()) << c.ini;
        // The window must be gone before the next writeIni: open() builds the new form before it
        // drops the old one, whose destructor would then save over the new case's settings.
        close();
    }
    // Translate values other than 0 and 1 change nothing.
    writeIni("[Translate]\nItemIndex=5\n");
    open();
    EXPECT_TRUE(action("ea1")->isChecked());
}

// Changes each setting by hand, lets the destructor save it, then checks the file and a second
// window. The test never selects a letter case, so the 2 expected for RgRgKid is the value the
// dialog has without a choice.
TEST_F(GuiTest, SettingsAreWrittenAtDestructionWithExactSectionsAndKeys)
{
    open();
    edit("LblSourceDir")->setText("/in");
    edit("LblTargetDir")->setText("/out");
    edit("LblZoltfile")->setText("/in/x.zolt");
    edit("LblTargetFile")->setText("/out/x.txt");
    action("DIN1")->setChecked(true);
    action("None1")->setChecked(true);
    // Protokoll1 starts checked, so a single trigger switches it off; this gives the saved 0 and
    // the list height 0 after reopening.
    action("Protokoll1")->trigger();
    ui->password = type_and_ok("geheim", 1);
    start();
    close();

    // QSettings addresses an ini entry as section/key, so "RgCode/ItemIndex" is the ItemIndex line
    // under [RgCode].
    QSettings ini(iniFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("LblSourceDir/Text").toString(), "/in");
    EXPECT_EQ(ini.value("LblTargetDir/Text").toString(), "/out");
    EXPECT_EQ(ini.value("LblZoltfile/Text").toString(), "/in/x.zolt");
    EXPECT_EQ(ini.value("LblTargetFile/Text").toString(), "/out/x.txt");
    EXPECT_EQ(ini.value("RgCode/ItemIndex").toInt(), 1);
    EXPECT_EQ(ini.value("RgRgKid/ItemIndex").toInt(), 2);
    EXPECT_EQ(ini.value("Protokoll1/Checked").toInt(), 0);
    EXPECT_EQ(ini.value("CodeTable/ItemIndex").toInt(), 2);
    EXPECT_EQ(ini.value("Translate/ItemIndex").toInt(), 0);
    // The settings named no log file at start, and saving must not add the default name as if the
    // user had chosen it.
    EXPECT_FALSE(ini.contains("Protokoll1/Datei"));
    // The password never reaches the settings file.
    EXPECT_FALSE(read_file(iniFile()).contains("geheim"));

    // Read back: the window comes up as it was left.
    open();
    EXPECT_TRUE(action("DIN1")->isChecked());
    EXPECT_TRUE(action("None1")->isChecked());
    EXPECT_FALSE(action("Protokoll1")->isChecked());
    EXPECT_EQ(list()->height(), 0);
}

TEST_F(GuiTest, CommandLineArgumentOverridesTheArchiveFromTheSettings)
{
    writeIni("[LblZoltfile]\nText=/from/settings.zolt\n");
    open({"/from/command/line.zolt"});
    EXPECT_EQ(edit("LblZoltfile")->text(), "/from/command/line.zolt");
    // Closing saves the archive field, now holding the command line's path, so the ini file has to
    // be written again for the second half.
    close();
    // Two arguments are not taken.
    writeIni("[LblZoltfile]\nText=/from/settings.zolt\n");
    open({"/a.zolt", "/b.zolt"});
    EXPECT_EQ(edit("LblZoltfile")->text(), "/from/settings.zolt");
}

TEST_F(GuiTest, LogFileNameFromSettingsIsRelativeToTheCurrentDirectoryAndKept)
{
    QTemporaryDir other;
    QFile existing(other.filePath("run.log"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier line\n");
    // Closing flushes the line to disk before the window opens the same file.
    existing.close();
    writeIni("[Protokoll1]\nDatei=run.log\n");
    const QString before = QDir::currentPath();
    QDir::setCurrent(other.path());
    open();
    // The current directory is other only while the window opens. The full path must therefore be
    // fixed at that point, or the later run would look for run.log in the restored directory.
    QDir::setCurrent(before);
    EXPECT_EQ(form->logFileName(), other.filePath("run.log"));
    engine.logLines = {"new line"};
    ui->password = retry();
    start();
    ASSERT_EQ(list()->count(), 2);  // not truncated at start-up; the run appended
    EXPECT_EQ(list()->item(0)->text(), "earlier line");
    EXPECT_EQ(list()->item(1)->text(), "new line");
}

// A directory under the settings file's name cannot be opened as a file whatever rights the test
// runs with, which makes the failure dependable.
TEST_F(GuiTest, UnreadableSettingsGiveInitializeErrorAndTheWindowStillOpens)
{
    ASSERT_TRUE(QDir().mkpath(iniFile()));  // a directory where the settings file should be
    open();
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0], "Initialize Error");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(action("ISOCP273")->isChecked());
}

TEST_F(GuiTest, ProtokollEntrySetsListAndWindowHeights)
{
    open();
    action("Protokoll1")->trigger();
    EXPECT_FALSE(action("Protokoll1")->isChecked());
    EXPECT_EQ(list()->height(), 0);
    EXPECT_FALSE(list()->isVisible());
    // kHeightWithoutLog includes the window frame while clientHeight() does not, hence the
    // subtraction.
    EXPECT_EQ(form->clientHeight(), TForm3::kHeightWithoutLog - TForm3::kFrameHeight);
    action("Protokoll1")->trigger();
    EXPECT_EQ(list()->height(), TForm3::kLogHeight);
    EXPECT_EQ(form->clientHeight(), TForm3::kClientHeight);
    // The start button and the fields stay inside the smaller window.
    action("Protokoll1")->trigger();
    for (const char* name : {"Button1", "EdRecsize", "ProgressBar1"})
        EXPECT_LE(widget(name)->geometry().bottom(), form->centralWidget()->height()) << name;
}

TEST_F(GuiTest, ProtokollFromSettingsIsApplied)
{
    writeIni("[Protokoll1]\nChecked=0\n");
    open();
    EXPECT_EQ(list()->height(), 0);
    EXPECT_EQ(form->clientHeight(), TForm3::kHeightWithoutLog - TForm3::kFrameHeight);
}

TEST_F(GuiTest, RecordFormMenuShowsInTheSettingsBox)
{
    open();
    const char* entries[] = {"fix1", "var1", "undef1", "text1"};
    const char* shown[] = {"fix", "var", "undef", "text"};
    // text1 is checked from the start, so it comes last: that way every trigger in the loop really
    // changes the selection.
    for (int i = 0; i < 4; ++i) {
        action(entries[i])->trigger();
        EXPECT_EQ(widget<QLabel>("LblRecform")->text(), shown[i]);
    }
    action("None1")->trigger();
    EXPECT_EQ(widget<QLabel>("LblTranslate")->text(), "");
    action("ea1")->trigger();
    EXPECT_EQ(widget<QLabel>("LblTranslate")->text(), "e/a");
}

TEST_F(GuiTest, DirectoryPickersFillTheirFieldsOnlyWhenConfirmed)
{
    open();
    // Each click takes the next answer from the front, so the order here has to match the three
    // clicks below.
    ui->directories = {"/picked/source", "", "/picked/target"};
    click("BtnSelectSourceDir");
    EXPECT_EQ(edit("LblSourceDir")->text(), "/picked/source");
    click("BtnSelectSourceDir");  // cancelled
    EXPECT_EQ(edit("LblSourceDir")->text(), "/picked/source");
    click("BtnSelectTargetDir");
    EXPECT_EQ(edit("LblTargetDir")->text(), "/picked/target");
}

TEST_F(GuiTest, ArchiveDialogStartsInTheSourceDirectoryAndBeepsWhenCancelled)
{
    open();
    edit("LblSourceDir")->setText("/archives");
    ui->files = {"/archives/b.zolt", ""};
    click("BtnSelectZoltfile");
    EXPECT_EQ(edit("LblZoltfile")->text(), "/archives/b.zolt");
    EXPECT_EQ(ui->fileDialogTitles.back(), QString::fromUtf8("ZOLTFILE auswählen"));
    EXPECT_EQ(ui->fileDialogDirs.back(), "/archives");
    EXPECT_EQ(ui->beeps, 0);
    click("BtnSelectZoltfile");
    EXPECT_EQ(ui->beeps, 1);
    EXPECT_EQ(edit("LblZoltfile")->text(), "/archives/b.zolt");
}

// The target directory follows from the chosen file: /new/place/out.txt gives /new/place. The
// dialog itself still opens in the directory that was set before. ScriptedUi passes save dialogs
// on to pickOpenFile, so their titles and directories land in the same lists as those of open
// dialogs.
TEST_F(GuiTest, TargetFileDialogSetsTheTargetDirectory)
{
    open();
    edit("LblTargetDir")->setText("/old/dir");
    ui->files = {"/new/place/out.txt", ""};
    click("BtnSelectTargetFile");
    EXPECT_EQ(ui->fileDialogTitles.back(), QString::fromUtf8("Zeildatei auswählen"));
    EXPECT_EQ(ui->fileDialogDirs.back(), "/old/dir");
    EXPECT_EQ(edit("LblTargetFile")->text(), "/new/place/out.txt");
    EXPECT_EQ(edit("LblTargetDir")->text(), "/new/place");
    click("BtnSelectTargetFile");  // cancelled: nothing changes, no beep
    EXPECT_EQ(edit("LblTargetDir")->text(), "/new/place");
    EXPECT_EQ(ui->beeps, 0);
}

// The program file is recorded before start-up runs, and both calls get the same full path. An
// empty debugTexts shows that no failure was reported.
TEST_F(GuiTest, EngineStartsUpWithTheProgramFile)
{
    open();
    const std::string name = programFile().toStdString();
    ASSERT_EQ(engine.startupCalls.size(), 2u);
    EXPECT_EQ(engine.startupCalls[0], "program " + name);
    EXPECT_EQ(engine.startupCalls[1], "startup " + name);
    EXPECT_TRUE(ui->debugTexts.empty());
}

TEST_F(GuiTest, EngineStartUpFailuresLeaveTheWindowUsable)
{
    // The program file cannot be recorded: the error goes to the log file.
    engine.setProgramFileResult = -1;
    open();
    // One call only: after the program file is refused, startup is not attempted.
    EXPECT_EQ(engine.startupCalls.size(), 1u);
    EXPECT_EQ(engine.plainMessages, std::vector<std::string>{"-1 ExeName"});
    EXPECT_EQ(ui->debugTexts, std::vector<QString>{" LoadEnvironment Exception"});
    EXPECT_TRUE(read_file(logFile()).contains("startup error -1 ExeName"));
    // The log stream is taken back from the engine once the error is written, so the engine keeps
    // no pointer to it between runs.
    EXPECT_EQ(engine.stream, nullptr);
    close();

    // Start-up files missing, or an exception inside the start-up.
    for (bool throws : {false, true}) {
        // A fresh engine resets the recorded calls, so the request count of 1 holds for each pass.
        // The assignment keeps the object's address, which the functions made by api() capture.
        engine = FakeEngine{};
        engine.startupResult = 45;
        // In the second pass the fake throws before it reaches its return, so the 45 counts only
        // in the first.
        engine.startupThrows = throws;
        ui->debugTexts.clear();
        open();
        EXPECT_EQ(ui->debugTexts, std::vector<QString>{" LoadEnvironment Exception"});
        EXPECT_TRUE(ui->messages.empty());
        ui->password = retry();
        start();
        EXPECT_EQ(engine.requests.size(), 1u) << "runs stay possible";
        close();
    }
}

TEST_F(GuiTest, BeendenClosesTheWindow)
{
    open();
    ASSERT_TRUE(form->isVisible());
    action("Beenden2")->trigger();
    // Closing only hides the form; the fixture still owns it, so it can be queried here.
    EXPECT_FALSE(form->isVisible());
}

// QSettings splits an unquoted ini value at commas into a string list, so /out/a,b.txt arrives as
// two parts that have to be joined again.
TEST_F(GuiTest, SettingsTextWithCommasIsReadWhole)
{
    writeIni("[LblTargetFile]\nText=/out/a,b.txt\n");
    open();
    EXPECT_EQ(edit("LblTargetFile")->text(), "/out/a,b.txt");
    close();
    open();  // written back and read again unchanged
    EXPECT_EQ(edit("LblTargetFile")->text(), "/out/a,b.txt");
}

TEST_F(GuiTest, SettingsAndLogGoToTheConfigDirectoryWhenTheProgramDirectoryIsNotWritable)
{
    // Test mode points QStandardPaths away from the user's real configuration. It must be on
    // before the window is built, because the paths are chosen then.
    QStandardPaths::setTestModeEnabled(true);
    FrontendEnvironment env;
    env.programFile = dir.filePath("missing-dir/zolt-gui");  // not a writable directory
    env.engine = engine.api();
    env.ui = ui;
    // Built by hand because open() always uses the writable temporary directory as the program's
    // place.
    form = std::make_unique<TForm3>(std::move(env));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    EXPECT_EQ(form->settingsFileName(), config + "/zolt-gui.ini");
    EXPECT_EQ(form->logFileName(), config + "/zolt-gui.log");
    EXPECT_EQ(form->programDirectory(), dir.filePath("missing-dir"));
    EXPECT_TRUE(QFileInfo::exists(form->logFileName()));
    // The log exists as soon as the window is built, but the settings file is checked only after
    // the destructor has saved it.
    close();
    EXPECT_TRUE(QFileInfo::exists(config + "/zolt-gui.ini"));
    // These files lie outside the temporary directory, so nothing else removes them.
    QFile::remove(config + "/zolt-gui.ini");
    QFile::remove(config + "/zolt-gui.log");
    // The mode is global to the process and would otherwise affect later tests.
    QStandardPaths::setTestModeEnabled(false);
}

TEST_F(GuiTest, StatusTextSurvivesMenuHints)
{
    open();
    form->statusBar()->showMessage("ZOLT erfolgreich beendet");
    // Qt sends such events as the mouse moves over menus, and QMainWindow by default shows their
    // text in the status bar, which would replace the run's outcome.
    QStatusTipEvent tip("");
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the text can be checked right after.
    QApplication::sendEvent(form.get(), &tip);
    EXPECT_EQ(status(), "ZOLT erfolgreich beendet");
}
