/*
 * Maps a method code to one of three context builders and, on release, to the matching release
 * function. The context travels as an untyped pointer, so the code passed at release must select
 * the same kind as at creation.
 */
#include "methods/method.h"

#include "methods/adc_context.h"
#include "methods/cx_context.h"
#include "methods/dc8_context.h"

MethodKind method_kind(int code)
{
    switch (code & 0x0F) {
    case 0:
    case 1:
    case 2:
        return MethodKind::Record;
    case 3:
    case 4:
        return MethodKind::Adc;
    default:
        // Unknown codes land here too: 5 gives Dc8 although method_known(5) is false.
        return MethodKind::Dc8;
    }
}

bool method_known(int code)
{
    int m = code & 0x0F;
    return m <= 4 || m == 8 || m == 9;
}

int method_create(int code, int mode, int charset, std::uint8_t option, void*& context)
{
    context = nullptr;
    switch (method_kind(code)) {
    case MethodKind::Record: {
        int rc = 0;
        context = cx_ctx_create(mode, code & 0x0F, charset, option, &rc);
        // A null context with rc still 0 becomes -1, so failure never reads as success.
        return context != nullptr ? 0 : (rc != 0 ? rc : -1);
    }
    case MethodKind::Adc:
        context = adc_ctx_create(mode, code & 0x0F, charset);
        return context != nullptr ? 0 : -1;
    case MethodKind::Dc8:
        // The code is not passed on, so 8 and 9 get identically built contexts.
        context = dc8_ctx_create(mode, charset);
        return context != nullptr ? 0 : -1;
    }
    return -1;
}

int method_release(int code, void* context)
{
    if (context == nullptr)
        return 0;
    switch (method_kind(code)) {
    case MethodKind::Record:
        return cx_ctx_release(static_cast<CxCtx*>(context));
    case MethodKind::Adc:
        return adc_ctx_release(static_cast<AdcCtx*>(context));
    case MethodKind::Dc8:
        return dc8_ctx_release(static_cast<Dc8Ctx*>(context));
    }
    return -1;
}
