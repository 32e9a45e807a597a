// The window with the engine linked into the program: start-up from the
// program directory, runs through the "Start" button, the log in the list,
// the record form "fix" with a record size, and a large archive unpacked
// while the window answers.
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

#include "archive/write/archive_pack.h"
#include "gui_harness.h"
#include "sample_records.h"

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

namespace {

// The window with the linked engine in a program directory of its own.
struct RealWindow {
    QTemporaryDir dir;
    std::shared_ptr<ScriptedUi> ui = std::make_shared<ScriptedUi>();
    std::unique_ptr<TForm3> form;

    bool open()
    {
        if (!make_program_directory(dir)) return false;
        FrontendEnvironment env;
        env.programFile = dir.filePath("zolt-gui");
        env.engine = engine_api_linked();
        env.ui = ui;
        form = std::make_unique<TForm3>(std::move(env));
        form->show();
        return ui->debugTexts.empty();  // engine start-up went well
    }
    QLineEdit* edit(const char* name) const { return form->findChild<QLineEdit*>(name); }
    QListWidget* list() const { return form->findChild<QListWidget*>("ListBox1"); }
    QString status() const { return form->statusBar()->currentMessage(); }
};

QString sample_archive() { return QString(ZOLT_TEST_BIN_DIR) + "/samples/sample.zlt"; }

// Both languages of the catalogue: the test runs under any locale.
bool is_text_of_35(const QString& text)
{
    return text == QString::fromUtf8("Satzformat fix ohne Satzlänge") || text == "Fixed record format without record size";
}

}  // namespace

TEST(RealEngine, FixFormWithRecordSizeUnpacksTheSample)
{
    RealWindow w;
    ASSERT_TRUE(w.open());
    w.ui->password = type_and_ok("zolt-demo");
    w.form->findChild<QAction*>("fix1")->trigger();
    w.edit("EdRecsize")->setText("256");
    w.edit("LblZoltfile")->setText(sample_archive());
    const QString target = w.dir.filePath("sample.fix");
    w.edit("LblTargetFile")->setText(target);
    ASSERT_TRUE(click_start(*w.form));

    EXPECT_EQ(w.form->lastReturnCode(), 0);
    EXPECT_EQ(w.status(), "ZOLT erfolgreich beendet");
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray data = out.readAll();
    // 860 records of 256 bytes each, without line ends: every record is
    // padded to the size.
    EXPECT_EQ(data.size(), 860 * 256);
    EXPECT_FALSE(data.contains("\r\n"));
    EXPECT_TRUE(data.startsWith("00100000"));
    EXPECT_TRUE(data.mid(256).startsWith("00100001")) << data.mid(256, 16).toStdString();
}

TEST(RealEngine, FixFormWithoutSizeShowsTheFlaggedCodeAndTheErrorLine)
{
    RealWindow w;
    ASSERT_TRUE(w.open());
    w.ui->password = type_and_ok("zolt-demo");
    // Earlier runs fill the log; the list is hidden.
    {
        QFile log(w.form->logFileName());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Append));
        for (int i = 0; i < 60; ++i) log.write("an earlier run\n");
    }
    w.form->findChild<QAction*>("Protokoll1")->trigger();
    ASSERT_FALSE(w.list()->isVisible());
    w.form->findChild<QAction*>("fix1")->trigger();
    w.edit("LblZoltfile")->setText(sample_archive());
    w.edit("LblTargetFile")->setText(w.dir.filePath("sample.fix"));
    ASSERT_TRUE(click_start(*w.form));

    EXPECT_EQ(static_cast<std::uint32_t>(w.form->lastReturnCode()), 0xA0000023u);
    const QString status = w.status();
    const QString prefix = "ZOLT mit Fehler beendet: 0xA0000023 (35: ";
    ASSERT_TRUE(status.startsWith(prefix) && status.endsWith(")")) << status.toStdString();
    EXPECT_TRUE(is_text_of_35(status.mid(prefix.size()).chopped(1))) << status.toStdString();

    // The list opened with the run's error line in view.
    QListWidget* list = w.list();
    ASSERT_TRUE(list->isVisible());
    int errorRow = -1;
    for (int row = 60; row < list->count(); ++row)
        if (list->item(row)->text().contains("*ERROR*") && list->item(row)->text().contains("35")) errorRow = row;
    ASSERT_GE(errorRow, 60);
    EXPECT_TRUE(row_in_view(list, errorRow));
    EXPECT_TRUE(row_in_view(list, list->count() - 1));
}

namespace {

// An archive of mixed binary records, one member of about 0.6 MiB per
// `members`, stored without compression (NDC, no password): quick to make,
// and the engine reads many MiB and reports its progress many times.
bool write_large_archive(const QString& name, std::size_t members)
{
    constexpr int kMethodNDC = 4;  // ADC's block form with the data stored
    archive::PackOptions options;
    options.method = kMethodNDC;
    options.charset = archive::kCharsetEbcdic;
    std::size_t member = 0;
    auto next = [&](archive::PackMember& m) {
        if (member == members) return false;
        m = archive::PackMember{};
        m.name = "GROSS.MISCH.M" + std::to_string(member);
        m.recordFormat = 0;
        m.records = sample::binary_mix(6000, static_cast<std::uint32_t>(member * 31 + 7));
        ++member;
        return true;
    };
    std::vector<std::uint8_t> image;
    if (archive::pack_archive(options, next, image) != 0) return false;
    QFile file(name);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size())) ==
               static_cast<qint64>(image.size());
}

}  // namespace

// The window keeps working while the engine unpacks a large archive: a timer
// fires and sees the progress bar part way, the bar only moves forward and
// ends at 100 %.
TEST(RealEngine, LargeArchiveRunsWhileTheWindowAnswers)
{
    RealWindow w;
    ASSERT_TRUE(w.open());
    const QString archiveName = w.dir.filePath("gross.zlt");
    ASSERT_TRUE(write_large_archive(archiveName, 32));
    const qint64 archiveSize = QFileInfo(archiveName).size();
    ASSERT_GT(archiveSize, 8 << 20);
    w.ui->password = retry();
    w.form->findChild<QAction*>("undef1")->trigger();
    w.edit("LblZoltfile")->setText(archiveName);
    w.edit("LblTargetFile")->setText(w.dir.filePath("gross.out"));

    auto* bar = w.form->findChild<QProgressBar*>("ProgressBar1");
    std::vector<int> sampled;  // bar values a timer saw during the run
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (w.form->isRunning()) sampled.push_back(bar->value());
    });
    timer.start(1);
    ASSERT_TRUE(click_start(*w.form));
    timer.stop();

    EXPECT_EQ(w.form->lastReturnCode(), 0) << w.status().toStdString();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(bar->text().right(5), "100 %");
    ASSERT_FALSE(sampled.empty()) << "no timer fired during the run";
    EXPECT_TRUE(std::is_sorted(sampled.begin(), sampled.end()));
    const bool partWay = std::any_of(sampled.begin(), sampled.end(),
                                     [&](int value) { return value > 0 && value < bar->maximum(); });
    EXPECT_TRUE(partWay) << "the timer never saw the bar between 0 and 100 %";
}
