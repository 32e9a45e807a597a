// Program start and end of the main window: file locations, the settings
// file, the engine start-up.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "form3.h"
#include "frontend_ui.h"

namespace {

constexpr int kStartupException = -5;

// Integer value of a key, or nothing when the key is absent or not a number.
bool read_integer(QSettings& settings, const QString& key, int& value)
{
    if (!settings.contains(key)) return false;
    bool ok = false;
    const int read = settings.value(key).toString().trimmed().toInt(&ok);
    if (ok) value = read;
    return ok;
}

// A text value as written; an unquoted comma makes Qt read a list, which is
// joined back.
void read_text(QSettings& settings, const QString& key, QLineEdit* edit)
{
    if (!settings.contains(key)) return;
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QStringList) edit->setText(value.toStringList().join(','));
    else edit->setText(value.toString());
}

// Settings and log live next to the program when that directory is
// writable, otherwise in the user's configuration directory.
QString settings_directory(const QString& programDir)
{
    const QFileInfo dir(programDir);
    if (dir.isDir() && dir.isWritable()) return programDir;
    const QString fallback = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(fallback);
    return fallback;
}

}  // namespace

void TForm3::FormCreate()
{
    locateFiles();
    QFile(logFile).open(QIODevice::WriteOnly | QIODevice::Truncate);

    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        try {
            if (settings.status() != QSettings::NoError) throw std::runtime_error("settings");
            readSettings(settings);
        } catch (...) {
            env.ui->showMessage(this, "Initialize Error");
        }
    }

    if (env.arguments.size() == 1) LblZoltfile->setText(env.arguments.front());
    startEngine();
    Protokoll1Click();
}

void TForm3::locateFiles()
{
    const QFileInfo program(env.programFile);
    programDir = program.absolutePath();
    const QString dir = settings_directory(programDir);
    const QString base = program.completeBaseName();
    settingsFile = dir + "/" + base + ".ini";
    logFile = dir + "/" + base + ".log";
}

void TForm3::readSettings(QSettings& settings)
{
    read_text(settings, "LblSourceDir/Text", LblSourceDir);
    read_text(settings, "LblTargetDir/Text", LblTargetDir);
    read_text(settings, "LblZoltfile/Text", LblZoltfile);
    read_text(settings, "LblTargetFile/Text", LblTargetFile);
    read_integer(settings, "RgCode/ItemIndex", savedCode);
    read_integer(settings, "RgRgKid/ItemIndex", savedKind);

    int value = 0;
    if (read_integer(settings, "Protokoll1/Checked", value)) {
        Protokoll1->setChecked(value != 0);
        Protokoll1Click();
    }
    if (settings.contains("Protokoll1/Datei")) {
        const QString name = settings.value("Protokoll1/Datei").toString();
        if (!name.isEmpty()) logFile = QDir::current().absoluteFilePath(name);
    }
    if (read_integer(settings, "CodeTable/ItemIndex", value)) {
        QAction* table = value == 1 ? ISOCP37 : value == 2 ? DIN1 : ISOCP273;
        table->setChecked(true);
    }
    if (read_integer(settings, "Translate/ItemIndex", value)) {
        if (value == 0) None1->setChecked(true);
        if (value == 1) ea1->setChecked(true);
    }
}

void TForm3::writeSettings(QSettings& settings) const
{
    settings.setValue("LblSourceDir/Text", LblSourceDir->text());
    settings.setValue("LblTargetDir/Text", LblTargetDir->text());
    settings.setValue("LblZoltfile/Text", LblZoltfile->text());
    settings.setValue("LblTargetFile/Text", LblTargetFile->text());
    settings.setValue("RgCode/ItemIndex", savedCode);
    settings.setValue("RgRgKid/ItemIndex", savedKind);
    settings.setValue("Protokoll1/Checked", Protokoll1->isChecked() ? 1 : 0);
    if (ISOCP273->isChecked()) settings.setValue("CodeTable/ItemIndex", 0);
    else if (ISOCP37->isChecked()) settings.setValue("CodeTable/ItemIndex", 1);
    else if (DIN1->isChecked()) settings.setValue("CodeTable/ItemIndex", 2);
    if (None1->isChecked()) settings.setValue("Translate/ItemIndex", 0);
    else if (ea1->isChecked()) settings.setValue("Translate/ItemIndex", 1);
}

void TForm3::FormDestroy()
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    writeSettings(settings);
    settings.sync();
}

// Runs the engine start-up once. A failure never stops the window: runs
// report their own codes. A failure to record the program file is written
// into the log file, where the next run's list shows it.
void TForm3::startEngine()
{
    const QByteArray name = QFile::encodeName(env.programFile);
    int code = 0;
    try {
        code = env.engine.setProgramFile(name.constData());
        if (code != 0) {
            const StartupErrorInfo error = env.engine.startupError();
            if (std::FILE* log = std::fopen(QFile::encodeName(logFile).constData(), "a")) {
                env.engine.setLogStream(log);
                env.engine.logStartupError(error.code, error.name.c_str());
                env.engine.setLogStream(nullptr);
                std::fclose(log);
            }
        } else {
            code = env.engine.startup(name.constData());
        }
    } catch (...) {
        code = kStartupException;
    }
    if (code != 0) env.ui->debugOutput(" LoadEnvironment Exception");
}
