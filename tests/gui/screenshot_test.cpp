// Renders the main window and the password dialog into the build tree
// (screenshots/*.png) for a reviewer to look at.
#include <QDir>
#include <QImage>
#include <QPixmap>

#include "gui_harness.h"

namespace {

QImage save_shot(QWidget& widget, const QString& name)
{
    QDir().mkpath(ZOLT_SCREENSHOT_DIR);
    QApplication::processEvents();
    const QPixmap shot = widget.grab();
    shot.save(QString(ZOLT_SCREENSHOT_DIR) + "/" + name);
    return shot.toImage();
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
