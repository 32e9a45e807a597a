// The window with the engine linked into the program: start-up from the
// program directory, one run through the "Start" button, the log in the list.
// A successful run on a real archive (target file written and handed to the
// desktop) joins these tests once the engine unpacks archives end to end.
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
    QTest::mouseClick(form.findChild<QPushButton*>("Button1"), Qt::LeftButton);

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
