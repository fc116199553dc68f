/*
 * Resolves a file name to its device and inode with stat, and leaves the identity invalid when the
 * name is empty or stat fails.
 */
#include "quenta/sqlite/QNFileIdentity.h"

#include <QFile>

#include <sys/stat.h>

TFileIdentity FileIdentity(const QString& fileName) {
    TFileIdentity id;
    struct stat st {};
    const QByteArray name = QFile::encodeName(fileName);
    if (!name.isEmpty() && ::stat(name.constData(), &st) == 0) {
        id.valid = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    return id;
}
