// Finding a file call to fail: the calls an action makes on the headless host, counted only
// within one folder (the save folder, say), so that what the engine keeps from run to run
// elsewhere (the data directory's look-ups) does not move the numbers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host/headless.h"

// The plan that fails (or, with `kill`, kills at) the call numbered `at` of those on paths
// within `folder`; 0 only counts.
inline host::FileFaultPlan FaultWithin(const std::string& folder, int at, int error = EIO,
                                       bool kill = false) {
    return {at, error, kill, folder};
}

// The number of the call `action` makes that is `call` exactly (its kind, a space and its
// host path), counting only calls within `folder`, found by running `action` once without
// faults; 0 when it makes no such call.
inline int FileCallNumber(host::HeadlessHost& host, const std::string& folder,
                          const std::function<void()>& action, const std::string& call) {
    host.PlanFileFaults(FaultWithin(folder, 0));
    action();
    const std::vector<std::string> seen = host.FileCallsSeen();
    host.ClearFileFaults();
    for (std::size_t k = 0; k < seen.size(); ++k)
        if (seen[k] == call) return static_cast<int>(k) + 1;
    return 0;
}
