// Loads the log file into the log list a slice at a time: each turn of the
// event loop adds the lines that fit into a few milliseconds, so a long log
// does not hold up the window.
#pragma once
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

class QListWidget;

class LogLoader : public QObject {
    Q_OBJECT
public:
    LogLoader(QListWidget* list, QObject* parent = nullptr);

    // Appends the file's lines to the list; finished() follows when all are
    // in (at once when the file cannot be read).
    void start(const QString& fileName);
    bool isLoading() const { return timer.isActive(); }

signals:
    void finished();

private slots:
    void loadSlice();

private:
    void finish();

    QListWidget* list;
    QFile file;
    QTimer timer;
};
