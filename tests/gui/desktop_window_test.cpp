// The window around a run: the record size for "fix", codes with an origin
// flag in the status bar, the log's tail in view after a failed run, the
// progress bar, a file dropped on the window, a long log loaded without
// holding up the window, and closing during a run.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "gui_harness.h"

namespace {

std::vector<std::string> log_lines_ending_in_error(int count)
{
    std::vector<std::string> lines;
    for (int i = 1; i < count; ++i) lines.push_back("line " + std::to_string(i));
    lines.emplace_back("*ERROR*  35: Satzformat fix ohne Satzlänge");
    return lines;
}

}  // namespace

class WindowTest : public GuiTest {
protected:
    void SetUp() override
    {
        open();
        edit("LblZoltfile")->setText("/in/a.zolt");
        edit("LblTargetFile")->setText("/out/a.txt");
        ui->password = retry();
    }
    QProgressBar* progressBar() const { return widget<QProgressBar>("ProgressBar1"); }

    // Drags files over the middle of a widget and drops them there, through
    // the window as the desktop delivers a drag: the widget under the
    // pointer or the nearest parent that takes drops gets it.
    bool drop(QWidget* target, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = target->mapTo(form.get(), target->rect().center());
        QWindow* window = form->windowHandle();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        if (!enter.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(window, &leave);
            return false;
        }
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &dropped);
        return dropped.isAccepted();
    }
};

TEST_F(WindowTest, RecordSizeIsOfferedAndSentForTheFixFormOnly)
{
    QLineEdit* size = edit("EdRecsize");
    EXPECT_FALSE(size->isEnabled());  // "text" is checked at start
    action("None1")->setChecked(true);
    struct Case {
        const char* recform;
        const char* typed;
        bool enabled;
        std::string expectedForm;
    };
    const Case cases[] = {
        {"fix1", "120", true, ",orecf=fix,orecsize=120"},
        {"fix1", "", true, ",orecf=fix"},  // the engine answers with its code 35
        {"var1", "80", false, ",orecf=var"},
        {"undef1", "80", false, ",orecf=undef"},
        {"text1", "80", false, ",orecf=text"},
    };
    for (const Case& c : cases) {
        action(c.recform)->trigger();
        EXPECT_EQ(size->isEnabled(), c.enabled) << c.recform;
        size->setText(c.typed);
        start();
        EXPECT_EQ(lastRequest(), "deco,zoltf=/in/a.zolt" + c.expectedForm + ",zolto=/out/a.txt");
    }
    // Only the digits of a record size below 32768 can be typed.
    action("fix1")->trigger();
    size->clear();
    QTest::keyClicks(size, "12a3-45678");
    EXPECT_EQ(size->text(), "12345");
}

TEST_F(WindowTest, CodesWithAnOriginFlagShowInHexadecimalWithTheirText)
{
    struct Case {
        std::uint32_t code;
        const char* shown;
    };
    const Case cases[] = {
        {0xA0000023u, "0xA0000023 (35: text of 35)"},  // output file
        {0xE0000067u, "0xE0000067 (103: text of 103)"},  // input deletion
        {0xF0000021u, "0xF0000021 (33: text of 33)"},  // archive file layer
        {0xAF000002u, "0xAF000002 (text of 2)"},  // operating-system error of the output file
        {31u, "31"},
        {static_cast<std::uint32_t>(-1), "-1"},
        {static_cast<std::uint32_t>(-5), "-5"},
        {999u, "999"},
    };
    for (const Case& c : cases) {
        engine.returnCode = static_cast<std::int32_t>(c.code);
        start();
        EXPECT_EQ(status(), QString("ZOLT mit Fehler beendet: ") + c.shown);
    }
}

TEST_F(WindowTest, FailedRunWithTheLogHiddenShowsTheErrorLine)
{
    action("Protokoll1")->trigger();
    ASSERT_FALSE(list()->isVisible());
    engine.logLines = log_lines_ending_in_error(40);
    engine.returnCode = static_cast<std::int32_t>(0xA0000023u);
    start();
    ASSERT_TRUE(list()->isVisible());
    ASSERT_EQ(list()->count(), 40);
    EXPECT_GT(list()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(row_in_view(list(), 39)) << "the error line is out of view";
    EXPECT_FALSE(row_in_view(list(), 0));
}

TEST_F(WindowTest, ProgressBarFollowsTheEngineThread)
{
    engine.progress = {{0, 4000, "/in/a.zolt", ""},
                       {1000, 4000, "/in/a.zolt", "PROD.KUNDEN.DATEN"},
                       {3000, 4000, "/in/a.zolt", "PROD.BRIEF.%p"},
                       {4000, 4000, "/in/a.zolt", "PROD.BRIEF.%p"}};
    std::vector<int> seen;
    QObject::connect(progressBar(), &QProgressBar::valueChanged, [&](int value) { seen.push_back(value); });
    start();
    EXPECT_EQ(engine.progressRegistrations, 1);
    EXPECT_EQ(engine.progressThread, engine.runThread);
    EXPECT_NE(engine.runThread, engine.uiThread);
    EXPECT_EQ(engine.progressCallback, nullptr);  // removed after the run
    EXPECT_EQ(progressBar()->value(), progressBar()->maximum());
    EXPECT_EQ(progressBar()->text(), QString::fromUtf8("PROD.BRIEF.%\u200Bp  100 %"));
    EXPECT_EQ(seen, (std::vector<int>{250, 750, 1000}));

    // The next run starts at zero; an archive of unknown size (a pipe) makes
    // the bar a busy indicator.
    engine.progress = {{5 << 20, 0, "", "PROD.KUNDEN.DATEN"}};
    seen.clear();
    start();
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(progressBar()->maximum(), 0);
    EXPECT_TRUE(progressBar()->format().startsWith("PROD.KUNDEN.DATEN"));
}

TEST_F(WindowTest, ClosingDuringARunWaitsForItsEnd)
{
    engine.gate = std::make_shared<RunGate>();
    click("Button1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.gate->isEntered(); }, 10000));
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_TRUE(ui->messages[0].startsWith(QString::fromUtf8("ZOLT läuft noch")));
    engine.gate->release();
    ASSERT_TRUE(wait_for_run(*form));
    EXPECT_TRUE(form->close());
}

TEST_F(WindowTest, ArchiveFileDroppedOnTheWindowFillsZoltfile)
{
    QFile archive(dir.filePath("dropped.zolt"));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();
    const QUrl file = QUrl::fromLocalFile(archive.fileName());
    struct Case {
        QList<QUrl> urls;
        bool accepted;
    };
    const Case refused[] = {
        {{QUrl::fromLocalFile(dir.path())}, false},              // a directory
        {{file, QUrl::fromLocalFile(logFile())}, false},         // more than one file
        {{QUrl("https://example.org/a.zolt")}, false},           // not a local file
        {{QUrl::fromLocalFile(dir.filePath("missing")).toString()}, false},  // no such file
    };
    for (const Case& c : refused) {
        EXPECT_EQ(drop(form.get(), c.urls), c.accepted);
        EXPECT_EQ(edit("LblZoltfile")->text(), "/in/a.zolt");
    }
    // Dropped on another field, the file still goes to ZOLTFILE.
    EXPECT_TRUE(drop(edit("LblTargetFile"), {file}));
    EXPECT_EQ(edit("LblZoltfile")->text(), archive.fileName());
    EXPECT_EQ(edit("LblTargetFile")->text(), "/out/a.txt");

    // Not while a run goes.
    edit("LblZoltfile")->setText("/in/a.zolt");
    engine.gate = std::make_shared<RunGate>();
    click("Button1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.gate->isEntered(); }, 10000));
    EXPECT_FALSE(drop(form.get(), {file}));
    engine.gate->release();
    ASSERT_TRUE(wait_for_run(*form));
    EXPECT_EQ(edit("LblZoltfile")->text(), "/in/a.zolt");
}

TEST_F(WindowTest, LongLogIsLoadedWithoutHoldingUpTheWindow)
{
    constexpr int kOldLines = 100000;
    {
        QFile log(logFile());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Append));
        QByteArray text;
        for (int i = 1; i <= kOldLines; ++i)
            text += "2026-12-15 05:30:00 1a2b" + QByteArray::number(i) + " deco,zoltf=/daten/kunden.zolt\n";
        log.write(text);
    }
    engine.logLines = log_lines_ending_in_error(10);
    engine.returnCode = 35;
    // A timer that fires while the list is part filled proves the window
    // went on working during the loading.
    int ticksWhileLoading = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const int count = list()->count();
        if (form->isRunning() && count > 0 && count < kOldLines) ++ticksWhileLoading;
    });
    timer.start(0);
    start();
    EXPECT_GT(ticksWhileLoading, 0);
    ASSERT_EQ(list()->count(), kOldLines + 10);
    EXPECT_EQ(list()->item(kOldLines)->text(), "line 1");
    EXPECT_TRUE(row_in_view(list(), kOldLines + 9));
    EXPECT_EQ(status(), "ZOLT mit Fehler beendet: 35");
}
