#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace lustrava {

// An opaque reference to an existing file or folder: it names the item itself (device and node), so
// it converts back to a path only while that item is still where the reference found it.
class FSRef
{
public:
    FSRef() = default;
    bool isNull() const { return m_path.empty(); }

private:
    friend bool FSPathMakeRef(const char *path, FSRef *ref);
    friend bool FSRefMakePath(const FSRef &ref, char *path, size_t maxPathSize);

    std::string m_path; // absolute, without symbolic links
    dev_t m_device = 0;
    ino_t m_node = 0;
};

// The reference of the item at the path (UTF-8; a symbolic link is followed). False, leaving ref
// untouched, when there is no such item.
bool FSPathMakeRef(const char *path, FSRef *ref);

// The item's absolute path into the buffer of maxPathSize bytes, terminating zero included. False
// when the path does not fit or the item has gone.
bool FSRefMakePath(const FSRef &ref, char *path, size_t maxPathSize);

} // namespace lustrava
