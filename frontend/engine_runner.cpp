/*
 * Carries one engine run at a time on the thread: begin() stores the request and clears the last
 * results, run() calls the engine, and the results are read once the thread has finished.
 */
#include "engine_runner.h"

EngineRunner::EngineRunner(EngineApi engineApi, QObject* parent) : QThread(parent), engine(std::move(engineApi)) {}

// The engine cannot be stopped inside a run: whoever ends the runner waits
// for the run to end.
EngineRunner::~EngineRunner()
{
    wait();
}

void EngineRunner::begin(const char* text, std::int32_t textLength)
{
    request = text;
    length = textLength;
    handle = nullptr;
    code = 0;
    exception = false;
    start();
}

void EngineRunner::run()
{
    if (engine.setProgress) engine.setProgress(&EngineRunner::forwardProgress, this);
    try {
        // An exception leaving run() would end the whole process, so it is only noted here.
        engine.run(&handle, &code, request, &length);
    } catch (...) {
        exception = true;
    }
    if (engine.setProgress) engine.setProgress(nullptr, nullptr);
}

void EngineRunner::forwardProgress(const RunProgress& progress, void* user)
{
    auto* runner = static_cast<EngineRunner*>(user);
    // The names are copied into byte arrays because the signal is delivered later, in the window's
    // thread.
    emit runner->progressed(progress.archiveBytesRead, progress.archiveBytesTotal,
                            QByteArray(progress.archiveName ? progress.archiveName : ""),
                            QByteArray(progress.memberName ? progress.memberName : ""));
}
