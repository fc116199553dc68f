#pragma once

#include <QString>

#include <sys/types.h>

// Which file a name reaches, by device and inode: links and other spellings of one path
// give the same identity.
struct TFileIdentity {
    bool valid = false; // false when the name reaches no file
    dev_t dev = 0;
    ino_t ino = 0;
    // Equal only when both names reach a file, and the same one.
    bool operator==(const TFileIdentity& o) const {
        return valid && o.valid && dev == o.dev && ino == o.ino;
    }
};

TFileIdentity FileIdentity(const QString& fileName);

// Whether two names reach the same existing file.
inline bool SameFile(const QString& a, const QString& b) {
    return FileIdentity(a) == FileIdentity(b);
}
