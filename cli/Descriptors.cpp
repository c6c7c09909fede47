/*
 * Counts the file descriptors the process can still open and splits such a count between jobs and
 * worker threads, jobs first.
 */
#include "Descriptors.h"

#include <algorithm>
#include <dirent.h>
#include <sys/resource.h>

namespace lustrava {

int freeDescriptors()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 0;
    long open = 0;
    while (const dirent *entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            ++open;
    ::closedir(dir);
    // The listing counted its own descriptor, which is free again now.
    --open;
    // An unlimited limit is a huge unsigned number; capped at 1048576 it fits the signed
    // arithmetic and the int returned.
    const rlim_t cap = std::min<rlim_t>(limit.rlim_cur, 1 << 20);
    return int(std::max<long>(0, long(cap) - open));
}

DescriptorShare shareDescriptors(int freeDescriptors, int jobsAsked, int idealThreads)
{
    DescriptorShare share;
    const int usable = freeDescriptors - descriptorsReserved;
    if (usable < descriptorsPerJob)
        return share;
    share.jobs = std::clamp(usable / descriptorsPerJob, 1, std::max(1, jobsAsked));
    // With 30 free, 4 jobs asked and 8 ideal threads: 25 are usable, 4 jobs take 16, and 8 threads
    // come out of the 9 left.
    share.workerThreads = std::clamp(usable - share.jobs * descriptorsPerJob, 0, std::max(1, idealThreads));
    return share;
}

} // namespace lustrava
