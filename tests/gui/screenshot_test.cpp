// Renders the main window and the password dialog into the build tree
// (screenshots/*.png) for a reviewer to look at. The shots of a run in
// progress and after it are the README's pictures: with ZOLT_DOC_SCREENSHOTS=1
// in the environment they are written into doc/screenshots of the sources too.
#include <QDir>
#include <QProgressBar>
#include <QImage>
#include <QPixmap>

#include "gui_harness.h"

namespace {

QImage save_shot(QWidget& widget, const QString& name)
{
    QDir().mkpath(ZOLT_SCREENSHOT_DIR);
    QApplication::processEvents();
    const QPixmap shot = widget.grab();
    EXPECT_TRUE(shot.save(QString(ZOLT_SCREENSHOT_DIR) + "/" + name)) << name.toStdString();
    return shot.toImage();
}

// A shot for the README: into the build tree, and on request into the sources.
QImage save_doc_shot(QWidget& widget, const QString& name)
{
    const QImage image = save_shot(widget, name);
    if (qEnvironmentVariable("ZOLT_DOC_SCREENSHOTS") == "1") {
        QDir().mkpath(ZOLT_DOC_SCREENSHOT_DIR);
        EXPECT_TRUE(image.save(QString(ZOLT_DOC_SCREENSHOT_DIR) + "/" + name)) << name.toStdString();
    }
    return image;
}

// The log of a run that unpacked the sample archive, as the engine writes it.
std::vector<std::string> log_of_a_good_run()
{
    const char* lines[] = {
        "ZOLT Version 4.0.0.1",
        "----------------------------------------------------------------------",
        "Parameter:deco zoltf=/daten/archive/kunden.zlt orecf=fix orecsize=120 zolto=/daten/ziel/kunden.fix pas=*",
        "----------------------------------------------------------------------",
        "2026-12-15 05:30:01 1a610001 decompress",
        "2026-12-15 05:30:01 1a610006 cryptmode=aes",
        "2026-12-15 05:30:01 1a610007 zoltfile=/daten/archive/kunden.zlt",
        "2026-12-15 05:30:01 1a610011 ------------- Member #0001 --------------",
        "2026-12-15 05:30:01 1a610012 Member: PROD.KUNDEN.DATEN",
        "2026-12-15 05:30:01 1a610013 Written on: IBM OS-MVS",
        "2026-12-15 05:30:01 1a610014 zoltcode=ebcdic",
        "2026-12-15 05:30:01 1a610015 mode=ADC",
        "2026-12-15 05:30:01 1a610017 inrecformat=fix",
        "2026-12-15 05:30:01 1a610018 inrecsize=120",
        "2026-12-15 05:30:02 1a610019 zoltout=/daten/ziel/kunden.fix",
        "2026-12-15 05:30:02 1a610020 Archive records read:  2.317",
        "2026-12-15 05:30:02 1a610021 Archive bytes read:    4.745.216",
        "2026-12-15 05:30:02 1a610022 Elapsed time :00:01.204, processor time :00:00.512",
    };
    return {std::begin(lines), std::end(lines)};
}

// Number of distinct colours in an image: a blank rendering has one or two.
int colour_count(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// A few lines in the log's own layout, so the list looks as after a run.
std::vector<std::string> numbered_lines_for_shot()
{
    std::vector<std::string> lines;
    for (int i = 1; i <= 10; ++i) {
        char line[120];
        std::snprintf(line, sizeof line, "2026-12-15 05:30:%02d 1a2b%04d deco,zoltf=/daten/archive/kunden.zolt", i, i);
        lines.emplace_back(line);
    }
    lines.emplace_back("2026-12-15 05:30:11 1a2b0011 *ERROR*  31: Keine Datei gefunden");
    return lines;
}

}  // namespace

TEST_F(GuiTest, ScreenshotsOfMainWindowAndPasswordDialog)
{
    open();
    edit("LblSourceDir")->setText("/daten/archive");
    edit("LblTargetDir")->setText("/daten/ziel");
    edit("LblZoltfile")->setText("/daten/archive/kunden.zolt");
    edit("LblTargetFile")->setText("/daten/ziel/kunden.txt");
    engine.logLines = numbered_lines_for_shot();
    engine.returnCode = 31;
    ui->password = [](TPwdDlg& dialog) { return press(dialog, "BitBtn3"); };
    start();
    const QImage main = save_shot(*form, "main_window.png");
    EXPECT_EQ(main.width(), TForm3::kClientWidth);
    EXPECT_GT(colour_count(main), 20);

    TPwdDlg& dialog = form->passwordDialog();
    dialog.show();
    QTest::keyClicks(password_edit(dialog), "geheim");
    const QImage pwd = save_shot(dialog, "password_dialog.png");
    EXPECT_EQ(pwd.width(), TPwdDlg::kClientWidth);
    EXPECT_GT(colour_count(pwd), 10);
    dialog.hide();
    EXPECT_TRUE(QFileInfo::exists(QString(ZOLT_SCREENSHOT_DIR) + "/main_window.png"));
}

TEST_F(GuiTest, ScreenshotsOfARunInProgressAndAfterIt)
{
    open();
    edit("LblSourceDir")->setText("/daten/archive");
    edit("LblTargetDir")->setText("/daten/ziel");
    edit("LblZoltfile")->setText("/daten/archive/kunden.zlt");
    edit("LblTargetFile")->setText("/daten/ziel/kunden.fix");
    action("fix1")->trigger();
    edit("EdRecsize")->setText("120");
    const std::uint64_t size = 4745216;
    engine.progress = {{0, size, "/daten/archive/kunden.zlt", ""},
                       {size * 42 / 100, size, "/daten/archive/kunden.zlt", "PROD.KUNDEN.DATEN"}};
    engine.progressAfterGate = {{size, size, "/daten/archive/kunden.zlt", "PROD.KUNDEN.DATEN"}};
    engine.logLines = log_of_a_good_run();
    engine.gate = std::make_shared<RunGate>();
    ui->password = [](TPwdDlg& dialog) { return press(dialog, "BitBtn3"); };

    click("Button1");
    auto* bar = widget<QProgressBar>("ProgressBar1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.gate->isEntered() && bar->value() > 0; }, 10000));
    const QImage running = save_doc_shot(*form, "main_window_running.png");
    EXPECT_EQ(running.width(), TForm3::kClientWidth);
    EXPECT_GT(colour_count(running), 20);

    engine.gate->release();
    ASSERT_TRUE(wait_for_run(*form));
    EXPECT_EQ(bar->value(), bar->maximum());
    const QImage done = save_doc_shot(*form, "main_window_done.png");
    EXPECT_EQ(done.width(), TForm3::kClientWidth);
    EXPECT_NE(done, running);
}
