#include "platform/system/DelayLoad.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Two entry points of zlib, which is on every Debian machine (the system's own tools link it).
struct TZlib {
    const char* (*zlibVersion)() = nullptr;
    unsigned long (*crc32)(unsigned long, const unsigned char*, unsigned int) = nullptr;
    int (*tavrel_no_such_entry)() = nullptr;
};

} // namespace

TEST(DelayLoad, BindsWhatTheLibraryHasAndNamesWhatFails) {
    TDelayLoadedLibrary zlib("libz.so.1");
    ASSERT_TRUE(zlib.Loaded()) << zlib.ErrorText().toStdString();
    TZlib api;
    ASSERT_TRUE(TAVREL_BIND_ENTRY(zlib, api, zlibVersion));
    ASSERT_TRUE(TAVREL_BIND_ENTRY(zlib, api, crc32));
    EXPECT_TRUE(zlib.ErrorText().isEmpty());
    // The bound entries are the library's own: they compute.
    EXPECT_GT(std::strlen(api.zlibVersion()), 0u);
    const unsigned char text[] = "123456789";
    EXPECT_EQ(api.crc32(0, text, 9), 0xCBF43926ul);

    EXPECT_FALSE(TAVREL_BIND_ENTRY(zlib, api, tavrel_no_such_entry));
    EXPECT_EQ(api.tavrel_no_such_entry, nullptr);
    EXPECT_TRUE(zlib.ErrorText().contains(QStringLiteral("tavrel_no_such_entry")))
        << zlib.ErrorText().toStdString();

    TDelayLoadedLibrary missing("libtavrel-no-such-library.so.7");
    EXPECT_FALSE(missing.Loaded());
    EXPECT_TRUE(missing.ErrorText().contains(QStringLiteral("libtavrel-no-such-library.so.7")))
        << missing.ErrorText().toStdString();
    TZlib none;
    EXPECT_FALSE(TAVREL_BIND_ENTRY(missing, none, zlibVersion));
    EXPECT_EQ(none.zlibVersion, nullptr);
}
