// One engine run on a thread of its own, so that the window keeps painting
// and answering while the engine works. The engine's progress reports,
// registered for that thread, arrive in the window's thread as signals.
// The runner opens no widgets: everything the run needs from the user (the
// password) is asked before it starts.
#pragma once
#include <QByteArray>
#include <QThread>
#include <cstdint>

#include "engine_adapter.h"

class EngineRunner : public QThread {
    Q_OBJECT
public:
    EngineRunner(EngineApi engine, QObject* parent = nullptr);
    ~EngineRunner() override;

    // Starts engine_run with the request; the request must stay unchanged
    // until the thread has finished. Not while a run is going.
    void begin(const char* request, std::int32_t length);

    // Valid after the thread has finished.
    std::int32_t returnCode() const { return code; }
    bool raisedException() const { return exception; }

signals:
    // Archive bytes read of bytesTotal (0: size unknown), the archive and
    // the current member as the engine names them.
    void progressed(quint64 bytesRead, quint64 bytesTotal, QByteArray archive, QByteArray member);

protected:
    void run() override;

private:
    static void forwardProgress(const RunProgress& progress, void* user);

    EngineApi engine;
    const char* request = nullptr;
    std::int32_t length = 0;
    RunContext* handle = nullptr;
    std::int32_t code = 0;
    bool exception = false;
};
