#pragma once

#include <QString>

#include <optional>

// A system library bound when a command first needs it instead of when the program starts:
// the loader's work for it (mapping, relocating, the library's own start-up code) is spared
// to every start that never uses it. The library stays loaded until the process ends, so
// the entry points handed out never dangle.
class TDelayLoadedLibrary {
public:
    // `fileName` is the library's versioned name (its soname), looked for where the loader
    // looks for the libraries the program links.
    explicit TDelayLoadedLibrary(const char* fileName);
    TDelayLoadedLibrary(const TDelayLoadedLibrary&) = delete;
    TDelayLoadedLibrary& operator=(const TDelayLoadedLibrary&) = delete;

    bool Loaded() const { return FHandle != nullptr; }
    // Points `entry` at the library's entry point `name`; false when the library did not
    // load or lacks the name (ErrorText then says which).
    template <typename Function>
    bool Bind(Function*& entry, const char* name) {
        entry = reinterpret_cast<Function*>(Symbol(name));
        return entry != nullptr;
    }
    // The first failure in the loader's words; empty while nothing failed.
    const QString& ErrorText() const { return FError; }

private:
    void* Symbol(const char* name);

    void* FHandle = nullptr;
    QString FError;
};

// A library's entry points bound together: `Api` is a struct of entry-point pointers that
// `bindAll` binds (TAVREL_BIND_ENTRY for each). Kept as a function's static, it binds them the
// first time it is asked for, from whichever thread.
template <typename Api>
class TDelayLoadedApi {
public:
    using TBinder = bool (*)(TDelayLoadedLibrary& library, Api& api);
    TDelayLoadedApi(const char* fileName, TBinder bindAll) : FLibrary(fileName) {
        Api api;
        if (bindAll(FLibrary, api))
            FApi = api;
    }
    // Null when the library did not load or lacks an entry point.
    const Api* Entries() const { return FApi ? &*FApi : nullptr; }
    const QString& ErrorText() const { return FLibrary.ErrorText(); }

private:
    TDelayLoadedLibrary FLibrary;
    std::optional<Api> FApi;
};

// Binds the member `name` of `api` to the library's entry point of the same name.
#define TAVREL_BIND_ENTRY(library, api, name) (library).Bind((api).name, #name)
