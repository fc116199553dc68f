// Arbitrary bytes through the carriers' reader. Checks:
// - reading either fails with an Exception or gives a registered carrier;
// - a carrier read, written again, reads back to the same text form (write is stable).
// Short run: bash tests/fuzz/clipobjects/run.sh [SECONDS]
#include "designers/UClipObjects.h"
#include "platform/db/Exceptions.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterClipObjectClasses();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TClipComponent> component;
    try {
        component = BytesToComponent(bytes);
    } catch (const Exception&) {
        return 0;
    }
    if (!component)
        return size == 0 ? 0 : (std::abort(), 0);
    QByteArray written;
    ComponentToBytes(*component, written);
    std::unique_ptr<TClipComponent> again = BytesToComponent(written);
    QByteArray rewritten;
    ComponentToBytes(*again, rewritten);
    if (written != rewritten)
        std::abort();
    return 0;
}
