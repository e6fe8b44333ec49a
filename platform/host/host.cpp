#include "platform/host/host.h"

#include <mutex>

#include "platform/host/headless.h"

namespace host {
namespace {

std::mutex gHostMutex;
std::unique_ptr<Host> gHost;

}  // namespace

Host& Current() {
    std::lock_guard lock(gHostMutex);
    if (!gHost) gHost = std::make_unique<HeadlessHost>();
    return *gHost;
}

std::unique_ptr<Host> Install(std::unique_ptr<Host> next) {
    std::lock_guard lock(gHostMutex);
    std::unique_ptr<Host> previous = std::move(gHost);
    gHost = std::move(next);
    return previous;
}

}  // namespace host
