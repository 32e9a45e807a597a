// The "Start" button: password, request, one engine run, the log and the
// outcome.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStatusBar>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "form3.h"
#include "frontend_ui.h"
#include "pwd_dlg.h"

namespace {

// Result of a run that ended in an exception; being nonzero, it sends reportOutcome down the
// failure path.
constexpr std::int32_t kEngineException = -5;
constexpr int kVisibleTailLines = 8;
// Positions of the dialog's coding buttons (0 Ascii, 1 Ebcdic, 2 Hex); they must follow the button
// order there.
constexpr int kCodingEbcdic = 1;
constexpr int kCodingHex = 2;

// Zeroes the elements and keeps the size. If a Qt string or byte array shares its data, begin()
// detaches first and only the new copy is zeroed, so the container must own its data alone.
template <typename Bytes>
void wipe(Bytes& bytes)
{
    std::fill(bytes.begin(), bytes.end(), typename Bytes::value_type{});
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

// One log line as text: UTF-8 when it is valid, Latin-1 otherwise.
QString log_line(const QByteArray& line)
{
    // Invalid UTF-8 decodes to the replacement character, which triggers the second reading: a
    // lone byte 0xFC becomes ü as Latin-1.
    QString text = QString::fromUtf8(line);
    if (text.contains(QChar::ReplacementCharacter)) text = QString::fromLatin1(line);
    return text;
}

// Hourglass while the engine runs; restored on every way out.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { restore(); }
    void restore()
    {
        // Qt stacks override cursors, so this one is popped only once; after an early restore()
        // the destructor does nothing.
        if (active) QApplication::restoreOverrideCursor();
        active = false;
    }
    bool active = true;
};

}  // namespace

void TForm3::Button1Click()
{
    ListBox1->clear();
    statusBar()->showMessage(QString());

    if (!askPassword()) return;
    if (!passwordFitsOneByteCharacters()) return;

    QByteArray request = composeRequest();
    // One byte is kept for the terminating null: 2047 bytes pass, 2048 are refused.
    if (request.size() >= kRequestSize) {
        wipe(request);
        env.ui->showMessage(this, QString("Auftrag zu lang: höchstens %1 Zeichen").arg(kRequestSize - 1));
        return;
    }
    std::memcpy(requestBuffer.data(), request.constData(), static_cast<std::size_t>(request.size()));
    requestBuffer[static_cast<std::size_t>(request.size())] = '\0';
    requestLength = static_cast<std::int32_t>(request.size());
    wipe(request);
    engineHandle = nullptr;

    statusBar()->showMessage(QString::fromUtf8("ZOLT läuft"));
    BusyCursor busy;
    // Paints the status text and cursor now, because this function handles no events during the
    // engine call.
    QApplication::processEvents();

    // Append mode keeps the lines of earlier runs and of the engine start-up.
    std::FILE* log = std::fopen(QFile::encodeName(logFile).constData(), "a");
    if (!log) {
        // The buffer already holds the password here, so this early exit has to wipe it too.
        wipe(requestBuffer);
        busy.restore();
        statusBar()->showMessage(QString());
        env.ui->showMessage(this, "Protokolldatei kann nicht geöffnet werden:\n" + logFile);
        return;
    }
    // callEngine turns an engine exception into a code, so the stream is detached and closed after
    // that as well. Detaching comes before fclose, and fclose before loadLog, which must find the
    // buffered lines in the file.
    env.engine.setLogStream(log);
    returnCode = callEngine();
    env.engine.setLogStream(nullptr);
    std::fclose(log);
    wipe(requestBuffer);

    loadLog();
    busy.restore();
    QApplication::processEvents();
    reportOutcome();
    QApplication::processEvents();
}

// OK takes over the typed password, Retry keeps lastPassword, and another result cancels the run
// without changing the saved choices.
bool TForm3::askPassword()
{
    // The dialog ignores an index out of range, which the settings file can supply; reading the
    // indices back below replaces it with the button really checked.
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
    // Also done after Retry, so the previous password can be sent under a different coding.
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

// Joins keyword=value pairs with commas, for example "deco,zoltf=a,orecf=text,zolto=b,pas=x". The
// password pair comes last and is left out when lastPassword is empty.
QByteArray TForm3::composeRequest() const
{
    QByteArray request;
    request.reserve(2 * kRequestSize);  // no reallocation leaves a copy of the password behind
    request += "deco,zoltf=";
    request += QFile::encodeName(LblZoltfile->text());
    request += ",orecf=";
    if (text1->isChecked()) request += "text";
    else if (fix1->isChecked()) request += "fix";
    else if (var1->isChecked()) request += "var";
    else if (undef1->isChecked()) request += "undef";
    if (ea1->isChecked()) {
        request += ",translate=e/a";
        const QString tables = code_table_directory(programDir);
        // With neither of these two tables checked, the request asks for translation but names no
        // code table.
        if (ISOCP273->isChecked()) request += ",codetable=" + QFile::encodeName(tables + "/ISO8859CP273.tab");
        else if (ISOCP37->isChecked()) request += ",codetable=" + QFile::encodeName(tables + "/ISO8859CP37.tab");
    }
    request += ",zolto=";
    request += QFile::encodeName(LblTargetFile->text());
    if (!lastPassword.isEmpty()) {
        request += savedCode == kCodingEbcdic ? ",pae=" : savedCode == kCodingHex ? ",pax=" : ",pas=";
        // One byte per character without loss, since passwordFitsOneByteCharacters ran before.
        // This temporary is a further copy of the password and is wiped separately.
        QByteArray password = lastPassword.toLatin1();
        request += password;
        wipe(password);
    }
    return request;
}

std::int32_t TForm3::callEngine()
{
    std::int32_t code = 0;
    try {
        env.engine.run(&engineHandle, &code, requestBuffer.data(), &requestLength);
    } catch (...) {
        env.ui->showMessage(this, "ZOLT caused exception");
        code = kEngineException;
    }
    return code;
}

// Lists the whole log file, not just the latest run. A file that cannot be opened leaves the list
// empty.
void TForm3::loadLog()
{
    QFile file(logFile);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
            ListBox1->addItem(log_line(line));
        }
    }
    const int top = ListBox1->count() - kVisibleTailLines;
    // The layout is done at once so that the scroll bar's range covers the new items; setValue
    // would otherwise be clamped to the old range.
    ListBox1->doItemsLayout();
    ListBox1->verticalScrollBar()->setValue(std::max(top, 0));
}

void TForm3::reportOutcome()
{
    // A caught engine exception (-5) ends here too, so the target is opened only after code 0.
    if (returnCode != 0) {
        Protokoll1->setChecked(true);
        Protokoll1Click();
        statusBar()->showMessage("ZOLT mit Fehler beendet: " + QString::number(returnCode));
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
