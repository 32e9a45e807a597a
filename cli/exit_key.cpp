#include "exit_key.h"

#include <vector>

#include "archive_reader.h"
#include "driver/key_exit.h"
#include "driver/run_context.h"
#include "support/heap.h"
#include "support/secrets.h"

namespace {

constexpr std::int32_t kNoMemory = -1;

}  // namespace

ExitKey::~ExitKey() { release(); }

void ExitKey::release()
{
    if (ctx_ == nullptr)
        return;
    km_release(ctx_);
    secure_wipe(ctx_->password, sizeof ctx_->password);
    ctx_->passwordLen = 0;
    secret_release(ctx_->secretHeld);
    heap_free_clear(ctx_);
}

std::int32_t ExitKey::open(const PasswordOptions& options)
{
    release();
    ctx_ = static_cast<RunContext*>(heap_alloc(sizeof(RunContext)));
    if (ctx_ == nullptr)
        return kNoMemory;
    if (!options.keyExit.empty())
        ctx_->kmLibParm.set(options.keyExit);
    ctx_->kmParm = heap_strdup(options.keyParm.c_str());
    ctx_->kmParmLen = static_cast<std::int32_t>(options.keyParm.size());
    std::int32_t rc = ctx_->kmParm != nullptr ? km_prepare(ctx_) : kNoMemory;
    if (rc != 0)
        release();
    return rc;
}

std::int32_t ExitKey::key_for(ArchiveReader& reader, Secret& key)
{
    std::vector<unsigned char> userData(RunContext::kWorkBufSize);
    auto length = static_cast<std::int32_t>(userData.size());
    if (archive_get_user_data(reader.handle(), &length, userData.data()) != 0)
        length = 0;  // an archive without user data
    std::int32_t rc = km_call(ctx_, kKmRead, userData.data(), length);
    if (rc == 0)
        key.assign({reinterpret_cast<const char*>(ctx_->password), static_cast<std::size_t>(ctx_->passwordLen)});
    secure_wipe(ctx_->password, sizeof ctx_->password);
    ctx_->passwordLen = 0;
    return rc;
}
