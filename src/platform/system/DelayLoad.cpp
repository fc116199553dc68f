#include "platform/system/DelayLoad.h"

#include <dlfcn.h>

TDelayLoadedLibrary::TDelayLoadedLibrary(const char* fileName) {
    // Global, as a linked library's names are: what loads later (a driver the library
    // loads itself, a plugin) finds it as it would have.
    FHandle = dlopen(fileName, RTLD_NOW | RTLD_GLOBAL);
    if (!FHandle)
        FError = QString::fromLocal8Bit(dlerror());
}

void* TDelayLoadedLibrary::Symbol(const char* name) {
    if (!FHandle)
        return nullptr;
    dlerror();
    void* entry = dlsym(FHandle, name);
    if (!entry && FError.isEmpty()) {
        const char* reason = dlerror();
        FError = reason ? QString::fromLocal8Bit(reason)
                        : QStringLiteral("%1: no entry point").arg(QLatin1String(name));
    }
    return entry;
}
