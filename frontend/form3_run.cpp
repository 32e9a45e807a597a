// The "Start" button: password, request, one engine run on the engine
// thread, the log and the outcome.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>

#include "engine_runner.h"
#include "engine_text.h"
#include "form3.h"
#include "frontend_ui.h"
#include "log_loader.h"
#include "pwd_dlg.h"
#include "support/codes.h"
#include "support/secrets.h"

namespace {

constexpr std::int32_t kEngineException = -5;
constexpr int kVisibleTailLines = 8;
constexpr int kCodingEbcdic = 1;
constexpr int kCodingHex = 2;
constexpr int kProgressSteps = 1000;

// Return codes: an origin flag in the top four bits (zc::kFlag...), the
// operating-system marker in bits 24 to 27, the message number or system
// error below.
constexpr std::uint32_t kLargestErrorNumber = 0xFFFF;  // above: a small negative code such as -1

// A request or password buffer, overwritten in place.
template <typename Bytes>
void wipe(Bytes& bytes)
{
    secure_wipe(bytes.data(), static_cast<std::size_t>(bytes.size()) * sizeof(typename Bytes::value_type));
}

// Where the code table files are: beside the program, or in the shared
// data directory of an installed program.
QString code_table_directory(const QString& programDir)
{
    const QString installed = programDir + "/../share/zolt";
    // The CP273 table decides the directory for both tables. When it is in neither place, the
    // result is still programDir.
    if (!QFileInfo::exists(programDir + "/ISO8859CP273.tab") &&
        QFileInfo::exists(installed + "/ISO8859CP273.tab"))
        return QFileInfo(installed).absoluteFilePath();
    return programDir;
}

}  // namespace

void TForm3::Button1Click()
{
    if (running) return;
    ListBox1->clear();
    statusBar()->showMessage(QString());

    if (!askPassword()) return;
    if (!passwordFitsOneByteCharacters()) return;

    QByteArray request = composeRequest();
    if (request.size() >= kRequestSize) {
        wipe(request);
        env.ui->showMessage(this, QString("Auftrag zu lang: höchstens %1 Zeichen").arg(kRequestSize - 1));
        return;
    }
    std::memcpy(requestBuffer.data(), request.constData(), static_cast<std::size_t>(request.size()));
    requestBuffer[static_cast<std::size_t>(request.size())] = '\0';
    requestLength = static_cast<std::int32_t>(request.size());
    wipe(request);

    // The engine works on its own thread: the pointer shows that the window
    // is busy but still answers.
    statusBar()->showMessage(QString::fromUtf8("ZOLT läuft"));
    QApplication::setOverrideCursor(Qt::BusyCursor);

    runLog = std::fopen(QFile::encodeName(logFile).constData(), "a");
    if (!runLog) {
        wipe(requestBuffer);
        QApplication::restoreOverrideCursor();
        statusBar()->showMessage(QString());
        env.ui->showMessage(this, "Protokolldatei kann nicht geöffnet werden:\n" + logFile);
        return;
    }
    setRunning(true);
    ProgressBar1->setRange(0, kProgressSteps);
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat("%p %");
    ProgressBar1->setToolTip(QString());

    // The log stream is process-wide: it is set here and cleared when the
    // engine thread has ended, and only one run goes at a time.
    env.engine.setLogStream(runLog);
    runner->begin(requestBuffer.data(), requestLength);
}

// The engine thread has ended: the exception message, the log stream
// closed, then the log loaded (logLoaded follows).
void TForm3::engineFinished()
{
    runner->wait();
    returnCode = runner->returnCode();
    wipe(requestBuffer);
    if (runner->raisedException()) {
        env.ui->showMessage(this, "ZOLT caused exception");
        returnCode = kEngineException;
    }
    env.engine.setLogStream(nullptr);
    std::fclose(runLog);
    runLog = nullptr;
    logLoader->start(logFile);
}

void TForm3::logLoaded()
{
    scrollLogToTail();
    QApplication::restoreOverrideCursor();
    reportOutcome();
    setRunning(false);
    emit runFinished();
}

void TForm3::setRunning(bool on)
{
    running = on;
    for (QWidget* widget : settingsWidgets()) widget->setEnabled(!on);
    EdRecsize->setEnabled(!on && fix1->isChecked());
    settingsMenu->menuAction()->setEnabled(!on);
}

// The bar shows the share of the current archive read, and the member the
// engine is at (the archive's name before the first member).
void TForm3::showProgress(quint64 bytesRead, quint64 bytesTotal, const QByteArray& archive, const QByteArray& member)
{
    if (!running) return;
    if (bytesTotal == 0) {
        ProgressBar1->setRange(0, 0);  // a size unknown: the bar only shows that the run goes on
    } else {
        ProgressBar1->setRange(0, kProgressSteps);
        const quint64 done = std::min(bytesRead, bytesTotal);
        ProgressBar1->setValue(static_cast<int>(done * kProgressSteps / bytesTotal));
    }
    QString name = engine_text(member.isEmpty() ? archive : member);
    if (member.isEmpty()) name = QFileInfo(name).fileName();
    // The bar's format treats "%p", "%v" and "%m" as its own fields.
    name.replace('%', QString::fromUtf8("%\u200B"));
    ProgressBar1->setFormat(name.isEmpty() ? QString("%p %") : name + "  %p %");
    ProgressBar1->setToolTip(engine_text(archive));
}

bool TForm3::askPassword()
{
    // What is typed into the dialog stays in the window's memory for later
    // runs: from the first dialog on, the window is not dumpable (no core
    // dump, no reading of its memory by other processes of the user).
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    PwdDlg->setCodeIndex(savedCode);
    PwdDlg->setKindIndex(savedKind);
    PwdDlg->placeOverParent();
    const int result = env.ui->runPasswordDialog(*PwdDlg);
    if (result == mrOk) {
        wipe(lastPassword);
        const QString typed = PwdDlg->password();
        lastPassword = QString(typed.constData(), typed.size());  // own copy, wiped at exit
    } else if (result != mrRetry) {
        return false;
    }
    savedCode = PwdDlg->codeIndex();
    savedKind = PwdDlg->kindIndex();
    return true;
}

// The engine takes the password as one byte per character (ISO 8859-1,
// which the code tables translate to EBCDIC). A character outside that set
// would silently become another password, so the run is not started.
bool TForm3::passwordFitsOneByteCharacters()
{
    // ä (U+00E4) passes, the euro sign (U+20AC) does not; an empty password passes.
    const bool fits = std::all_of(lastPassword.cbegin(), lastPassword.cend(),
                                  [](QChar c) { return c.unicode() <= 0xFF; });
    if (!fits)
        env.ui->showMessage(this, "Das Passwort enthält Zeichen außerhalb von ISO 8859-1.");
    return fits;
}

QByteArray TForm3::composeRequest() const
{
    QByteArray request;
    request.reserve(2 * kRequestSize);  // no reallocation leaves a copy of the password behind
    request += "deco,zoltf=";
    request += QFile::encodeName(LblZoltfile->text());
    request += ",orecf=";
    if (text1->isChecked()) request += "text";
    else if (fix1->isChecked()) {
        request += "fix";
        if (!EdRecsize->text().isEmpty()) request += ",orecsize=" + EdRecsize->text().toLatin1();
    }
    else if (var1->isChecked()) request += "var";
    else if (undef1->isChecked()) request += "undef";
    if (ea1->isChecked()) {
        request += ",translate=e/a";
        const QString tables = code_table_directory(programDir);
        if (ISOCP273->isChecked()) request += ",codetable=" + QFile::encodeName(tables + "/ISO8859CP273.tab");
        else if (ISOCP37->isChecked()) request += ",codetable=" + QFile::encodeName(tables + "/ISO8859CP37.tab");
    }
    request += ",zolto=";
    request += QFile::encodeName(LblTargetFile->text());
    if (!lastPassword.isEmpty()) {
        request += savedCode == kCodingEbcdic ? ",pae=" : savedCode == kCodingHex ? ",pax=" : ",pas=";
        QByteArray password = lastPassword.toLatin1();
        request += password;
        wipe(password);
    }
    return request;
}

void TForm3::scrollLogToTail()
{
    const int top = ListBox1->count() - kVisibleTailLines;
    ListBox1->doItemsLayout();
    ListBox1->verticalScrollBar()->setValue(std::max(top, 0));
}

// A code with an origin flag (the top four bits 0xA, 0xE or 0xF over a
// message number or an operating-system error) as its hexadecimal value
// and the text of the message; any other code in signed decimal.
QString TForm3::outcomeText() const
{
    const auto code = static_cast<std::uint32_t>(returnCode);
    const std::uint32_t origin = code & zc::kOriginBits;
    const std::uint32_t marker = code & zc::kSystemError;
    const std::uint32_t number = code & zc::kMessageBits;
    const bool flagged = (origin == zc::kFlagOutput || origin == zc::kFlagInput || origin == zc::kFlagArchive) &&
                         (marker == 0 || marker == zc::kSystemError) && number <= kLargestErrorNumber;
    if (!flagged) return QString::number(returnCode);
    const QString hex = "0x" + QString("%1").arg(code, 8, 16, QChar('0')).toUpper();
    const QString text = env.engine.errorText ? engine_text(QByteArray::fromStdString(env.engine.errorText(code))) : QString();
    if (marker == zc::kSystemError) return text.isEmpty() ? hex : hex + " (" + text + ")";
    return hex + " (" + QString::number(number) + ": " + text + ")";
}

void TForm3::reportOutcome()
{
    if (returnCode != 0) {
        Protokoll1->setChecked(true);
        Protokoll1Click();
        statusBar()->showMessage("ZOLT mit Fehler beendet: " + outcomeText());
        return;
    }
    statusBar()->showMessage("ZOLT erfolgreich beendet");
    QApplication::processEvents();
    const QString target = LblTargetFile->text();
    try {
        env.ui->openDocument(target);
    } catch (...) {
        env.ui->showMessage(this, target + "\nkonnte nicht gestarttet werden!");
    }
}

void TForm3::wipeSecrets()
{
    // Overwritten before clear(), which by itself would release the characters without zeroing
    // them.
    wipe(lastPassword);
    lastPassword.clear();
    wipe(requestBuffer);
    if (PwdDlg) PwdDlg->wipePassword();
}
