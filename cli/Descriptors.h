#pragma once

namespace lustrava {

// The file descriptors this process may still open: its limit (ulimit -n) less those open now.
int freeDescriptors();

// How a batch shares the descriptors it has, decided before the application object and any thread
// exist. Every job in flight holds a few at once (its input, the reader's handle, the output being
// written, a decoder's plug-in being loaded); every worker thread of the pixel work keeps one for its
// wake-up. Too few for even one job means no input can be rendered; the batch says so per input
// rather than running into a failure mid-way (a thread that cannot make its wake-up ends the process).
struct DescriptorShare
{
    int jobs = 0; // inputs rendered at a time; 0 when none can be
    int workerThreads = 0; // threads for the pixel work besides the jobs' own; 1 or less: none
};

inline constexpr int descriptorsPerJob = 4;
// For the toolkit itself: its own wake-up, reading the settings, finding plug-ins.
inline constexpr int descriptorsReserved = 5;

DescriptorShare shareDescriptors(int freeDescriptors, int jobsAsked, int idealThreads);

} // namespace lustrava
