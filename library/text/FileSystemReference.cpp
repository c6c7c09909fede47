/*
 * Resolves a path and records its device and inode, then gives the path back only if a fresh stat
 * finds the same pair there.
 */
#include "FileSystemReference.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace lustrava {

bool FSPathMakeRef(const char *path, FSRef *ref)
{
    if (!path || !*path || !ref)
        return false;
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return false;
    struct stat info;
    if (stat(resolved, &info) != 0)
        return false;
    // Filled in only after both calls succeed, so a failure leaves ref unchanged.
    ref->m_path = resolved;
    ref->m_device = info.st_dev;
    ref->m_node = info.st_ino;
    return true;
}

bool FSRefMakePath(const FSRef &ref, char *path, size_t maxPathSize)
{
    // The + 1 is the terminating zero: a 10-byte path needs a maxPathSize of 11.
    if (ref.isNull() || !path || ref.m_path.size() + 1 > maxPathSize)
        return false;
    struct stat info;
    if (stat(ref.m_path.c_str(), &info) != 0 || info.st_dev != ref.m_device || info.st_ino != ref.m_node)
        return false;
    std::memcpy(path, ref.m_path.c_str(), ref.m_path.size() + 1);
    return true;
}

} // namespace lustrava
