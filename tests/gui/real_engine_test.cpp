// The window with the engine linked into the program: start-up from the
// program directory, runs through the "Start" button, the log in the list,
// and a successful run on the sample archive handed to the desktop.
#include "gui_harness.h"

namespace {

// A program directory with the start-up files and code tables of the build.
bool make_program_directory(const QTemporaryDir& dir)
{
    for (const char* name : {"zoltmsg.dat", "zoltdef.dat", "ISO8859CP273.tab", "ISO8859CP37.tab"})
        if (!QFile::copy(QString(ZOLT_TEST_BIN_DIR) + "/" + name, dir.filePath(name))) return false;
    QFile program(dir.filePath("zolt-gui"));
    return program.open(QIODevice::WriteOnly);
}

}  // namespace

TEST(RealEngine, RunThroughTheWindowLogsAndReportsItsCode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(make_program_directory(dir));
    auto ui = std::make_shared<ScriptedUi>();
    ui->password = retry();
    FrontendEnvironment env;
    env.programFile = dir.filePath("zolt-gui");
    env.engine = engine_api_linked();
    env.ui = ui;
    TForm3 form(std::move(env));
    form.show();
    EXPECT_TRUE(ui->debugTexts.empty()) << "engine start-up failed";

    // An archive that does not exist: the run fails and says why in the log.
    form.findChild<QLineEdit*>("LblZoltfile")->setText(dir.filePath("missing.zolt"));
    form.findChild<QLineEdit*>("LblTargetFile")->setText(dir.filePath("out.txt"));
    ASSERT_TRUE(click_start(form));

    const std::int32_t code = form.lastReturnCode();
    EXPECT_NE(code, 0);
    EXPECT_EQ(form.statusBar()->currentMessage(), "ZOLT mit Fehler beendet: " + QString::number(code));
    auto* list = form.findChild<QListWidget*>("ListBox1");
    ASSERT_GT(list->count(), 0);
    bool errorLine = false;
    for (int i = 0; i < list->count(); ++i) errorLine = errorLine || list->item(i)->text().contains("*ERROR*");
    EXPECT_TRUE(errorLine);
    QDir().mkpath(ZOLT_SCREENSHOT_DIR);
    form.grab().save(QString(ZOLT_SCREENSHOT_DIR) + "/main_window_real_engine.png");
    EXPECT_TRUE(ui->opened.empty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.txt")));
}

TEST(RealEngine, UnpacksTheSampleArchiveThroughTheWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(make_program_directory(dir));
    auto ui = std::make_shared<ScriptedUi>();
    ui->password = type_and_ok("zolt-demo");
    FrontendEnvironment env;
    env.programFile = dir.filePath("zolt-gui");
    env.engine = engine_api_linked();
    env.ui = ui;
    TForm3 form(std::move(env));
    form.show();

    // The bundled sample: EBCDIC members, ADC with AES, all into one text file
    // translated through code page 273.
    form.findChild<QLineEdit*>("LblZoltfile")->setText(QString(ZOLT_TEST_BIN_DIR) + "/samples/sample.zlt");
    const QString target = dir.filePath("sample.txt");
    form.findChild<QLineEdit*>("LblTargetFile")->setText(target);
    ASSERT_TRUE(click_start(form));

    EXPECT_EQ(form.lastReturnCode(), 0);
    EXPECT_EQ(form.statusBar()->currentMessage(), "ZOLT erfolgreich beendet");
    ASSERT_EQ(ui->opened.size(), 1u);
    EXPECT_EQ(ui->opened[0], target);
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray text = out.readAll();
    // 500 customer records, 60 letter lines, 300 report lines, each ending in CR LF.
    EXPECT_EQ(text.count("\r\n"), 860);
    EXPECT_TRUE(text.startsWith("00100000"));
    EXPECT_FALSE(text.contains("zolt-demo"));
    QFile log(dir.filePath("zolt-gui.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("zolt-demo"));  // the password never reaches the log
}
