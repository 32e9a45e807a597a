#include "log_loader.h"

#include <QListWidget>
#include <QStringList>

#include "engine_text.h"

namespace {

constexpr qint64 kSliceMilliseconds = 15;  // keeps the window at more than 50 frames a second
constexpr int kLinesPerBatch = 1024;       // lines read between two looks at the clock

}  // namespace

LogLoader::LogLoader(QListWidget* logList, QObject* parent) : QObject(parent), list(logList)
{
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &LogLoader::loadSlice);
}

void LogLoader::start(const QString& fileName)
{
    file.close();
    file.setFileName(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        finish();
        return;
    }
    timer.start();
    loadSlice();
}

void LogLoader::loadSlice()
{
    QElapsedTimer clock;
    clock.start();
    while (!file.atEnd() && !clock.hasExpired(kSliceMilliseconds)) {
        QStringList batch;
        batch.reserve(kLinesPerBatch);
        while (batch.size() < kLinesPerBatch && !file.atEnd()) {
            QByteArray line = file.readLine();
            if (line.isEmpty()) break;  // a read error: the lines so far are shown
            while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
            batch.append(engine_text(line));
        }
        list->addItems(batch);
        if (batch.size() < kLinesPerBatch) break;
    }
    if (file.atEnd() || file.error() != QFileDevice::NoError) finish();
}

void LogLoader::finish()
{
    timer.stop();
    file.close();
    emit finished();
}
